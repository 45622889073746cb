// Background procedures of an object, each run in a forked child process.
//
// CThreadList is the second base of the controller, drive and enclosure
// classes. A derived class overrides ThreadProc1 (the controller also
// ThreadProc2) with a loop that refreshes the object; StartThread runs it in
// a child, which works on its own copy of the object, and StopThread ends the
// child with SIGTERM. Every child is collected with waitpid by the record
// that forked it, and only that record, in that process, ever signals it.
#pragma once

#include <vemorlib/template.h>

#include <sys/types.h>

#include <cstdint>

class CThreadList;

class ThreadRec {
public:
    ThreadRec() = default;
    explicit ThreadRec(CThreadList* owner) : owner_(owner) {}
    // A copy takes the procedure, id and words, never the child.
    ThreadRec(const ThreadRec& other);
    ThreadRec& operator=(const ThreadRec& other);
    // A move takes the child along; the source is left idle.
    ThreadRec(ThreadRec&& other) noexcept;
    ThreadRec& operator=(ThreadRec&& other) noexcept;
    // Ends a running child that was not told to stop yet, and collects it.
    ~ThreadRec();

    // Runs the procedure in a new child (the parent waits 50 ms for it to
    // start). A failed fork leaves the record idle.
    void Start(std::uint32_t procedure, std::uint32_t id, std::uint32_t word1, std::uint32_t word2);
    // Asks the child to end: SIGTERM, once; the id becomes 0.
    void Kill();
    // Collects the child; without block only when it has already ended.
    // True when no child of this record is left to collect.
    bool Reap(bool block);

    // Polled by procedures. It is the child's own copy: a child ends by SIGTERM, not by it.
    bool IsStopRequested() const { return stopRequested_ != 0; }

    CThreadList* Owner() const { return owner_; }
    std::uint32_t Procedure() const { return procedure_; }
    std::uint32_t Id() const { return id_; }
    bool IsFinished() const { return finished_ != 0; }
    std::uint32_t Word1() const { return word1_; }
    std::uint32_t Word2() const { return word2_; }
    bool IsChildStarted() const { return childStarted_ != 0; }
    // The child this process forked for the record and has not collected, else 0.
    pid_t ChildPid() const;

private:
    friend class CThreadList;

    [[noreturn]] void RunProcedure();
    bool OwnsChild() const;
    void CopyProcedure(const ThreadRec& other);
    void TakeChild(ThreadRec& other);
    void Release();  // drops the child without signalling (after a move)

    CThreadList* owner_ = nullptr;
    std::uint32_t procedure_ = 0;
    std::uint32_t id_ = 0;
    std::uint32_t stopRequested_ = 0;
    std::uint32_t finished_ = 1;
    std::uint32_t word1_ = 0;
    std::uint32_t word2_ = 0;
    std::uint32_t childStarted_ = 0;
    pid_t child_ = 0;        // > 0 while a forked child is not collected
    pid_t forker_ = 0;       // the process that forked it: children inherit records, not children
    bool signalled_ = false; // SIGTERM was sent to child_
    bool resume_ = false;    // copied from a running record: to be started again
};

class CThreadList {
public:
    static constexpr int kProcedures = 10;

    explicit CThreadList(int records = 1);
    // Copies the records. A record whose procedure runs in the source is
    // started again, with the same procedure, id and words, when the derived
    // class calls ResumeCopiedThreads at the end of its own copy: a child
    // forked earlier would run the procedures of a half-copied object.
    CThreadList(const CThreadList& other);
    CThreadList& operator=(const CThreadList& other);
    // Moves take the running children along.
    CThreadList(CThreadList&& other) noexcept;
    CThreadList& operator=(CThreadList&& other) noexcept;
    virtual ~CThreadList();

    // Runs the procedure in a child; the record index, or -1 when no record is free.
    int StartThread(std::uint32_t procedure, std::uint32_t word1, std::uint32_t word2);
    // Stops record index, or every record newest first for -1; with wait the
    // children are collected before the call returns. False for a bad index.
    bool StopThread(int index, bool wait);
    // Collects every child that was started (stop them first: a running
    // procedure is waited for). Always true.
    bool ReapAll();
    // Collects, without waiting, the children that have ended and marks their
    // records finished; returns how many.
    int OnChildExit();
    void MarkFinished(ThreadRec& record);
    // Starts the records a copy marked; see the copy constructor.
    void ResumeCopiedThreads();

    // One thread of control: nothing to lock.
    void Lock() {}
    void Unlock() {}

    int GetThreadCount() const { return records_.Count(); }
    const ThreadRec& GetThread(int index) const { return records_[index]; }

    virtual void ThreadProc1(ThreadRec&) {}
    virtual void ThreadProc2(ThreadRec&) {}
    virtual void ThreadProc3(ThreadRec&) {}
    virtual void ThreadProc4(ThreadRec&) {}
    virtual void ThreadProc5(ThreadRec&) {}
    virtual void ThreadProc6(ThreadRec&) {}
    virtual void ThreadProc7(ThreadRec&) {}
    virtual void ThreadProc8(ThreadRec&) {}
    virtual void ThreadProc9(ThreadRec&) {}
    virtual void ThreadProc10(ThreadRec&) {}

private:
    friend class ThreadRec;

    void CopyRecords(const CThreadList& other);
    void EndAll();
    void Rebind();
    void RunProcedure(std::uint32_t procedure, ThreadRec& record);

    KRXArray<ThreadRec> records_;
};
