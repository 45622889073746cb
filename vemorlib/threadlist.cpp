#include <vemorlib/threadlist.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <utility>

namespace {

constexpr long kStartPauseNs = 50L * 1000 * 1000;

void PauseForStart() {
    timespec pause{0, kStartPauseNs};
    while (nanosleep(&pause, &pause) == -1 && errno == EINTR) {
    }
}

}  // namespace

// ---- ThreadRec ---------------------------------------------------------

ThreadRec::ThreadRec(const ThreadRec& other) { CopyProcedure(other); }

ThreadRec& ThreadRec::operator=(const ThreadRec& other) {
    if (this != &other) {
        ThreadRec copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ThreadRec::ThreadRec(ThreadRec&& other) noexcept {
    CopyProcedure(other);
    TakeChild(other);
}

ThreadRec& ThreadRec::operator=(ThreadRec&& other) noexcept {
    if (this != &other) {
        Kill();
        Reap(true);
        CopyProcedure(other);
        TakeChild(other);
    }
    return *this;
}

void ThreadRec::CopyProcedure(const ThreadRec& other) {
    owner_ = other.owner_;
    procedure_ = other.procedure_;
    id_ = other.id_;
    stopRequested_ = other.stopRequested_;
    finished_ = other.finished_;
    word1_ = other.word1_;
    word2_ = other.word2_;
}

void ThreadRec::TakeChild(ThreadRec& other) {
    childStarted_ = other.childStarted_;
    child_ = other.child_;
    forker_ = other.forker_;
    signalled_ = other.signalled_;
    resume_ = other.resume_;
    other.Release();
}

ThreadRec::~ThreadRec() {
    Kill();
    Reap(true);
}

void ThreadRec::Release() {
    child_ = 0;
    forker_ = 0;
    signalled_ = false;
    childStarted_ = 0;
    resume_ = false;
    id_ = 0;
    finished_ = 1;
}

bool ThreadRec::OwnsChild() const { return child_ > 0 && forker_ == getpid(); }

pid_t ThreadRec::ChildPid() const { return OwnsChild() ? child_ : 0; }

void ThreadRec::Start(std::uint32_t procedure, std::uint32_t id, std::uint32_t word1, std::uint32_t word2) {
    procedure_ = procedure;
    id_ = id;
    word1_ = word1;
    word2_ = word2;
    stopRequested_ = 0;
    resume_ = false;
    signalled_ = false;
    childStarted_ = 1;
    const pid_t pid = fork();
    if (pid == 0) RunProcedure();
    if (pid < 0) {
        id_ = 0;
        finished_ = 1;
        childStarted_ = 0;
        child_ = 0;
        return;
    }
    child_ = pid;
    forker_ = getpid();
    PauseForStart();
}

void ThreadRec::RunProcedure() {
    // Whatever the parent made of SIGTERM, it is what ends a child.
    std::signal(SIGTERM, SIG_DFL);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &term, nullptr);
    if (!stopRequested_ && owner_ && procedure_ >= 1 && procedure_ <= CThreadList::kProcedures)
        owner_->RunProcedure(procedure_, *this);
    if (owner_) owner_->MarkFinished(*this);
    // At once: no exit handlers, and nothing of the parent's buffered output is flushed twice.
    _exit(0);
}

void ThreadRec::Kill() {
    if (OwnsChild() && !signalled_) {
        ::kill(child_, SIGTERM);
        signalled_ = true;
    }
    stopRequested_ = 1;
    id_ = 0;
}

bool ThreadRec::Reap(bool block) {
    if (!OwnsChild()) return true;
    int status = 0;
    pid_t got;
    do {
        got = waitpid(child_, &status, block ? 0 : WNOHANG);
    } while (got == -1 && errno == EINTR);
    if (got == 0) return false;
    // Collected, or already gone (ECHILD): either way the pid is no longer ours to signal.
    child_ = 0;
    forker_ = 0;
    signalled_ = false;
    return true;
}

// ---- CThreadList -------------------------------------------------------

CThreadList::CThreadList(int records) {
    if (records > 0 && records_.SetSize(records)) Rebind();
}

CThreadList::CThreadList(const CThreadList& other) { CopyRecords(other); }

CThreadList& CThreadList::operator=(const CThreadList& other) {
    if (this != &other) {
        EndAll();
        CopyRecords(other);
    }
    return *this;
}

CThreadList::CThreadList(CThreadList&& other) noexcept : records_(std::move(other.records_)) { Rebind(); }

CThreadList& CThreadList::operator=(CThreadList&& other) noexcept {
    if (this != &other) {
        EndAll();
        records_ = std::move(other.records_);
        Rebind();
    }
    return *this;
}

CThreadList::~CThreadList() { EndAll(); }

void CThreadList::CopyRecords(const CThreadList& other) {
    if (!records_.SetSize(other.records_.Count())) return;
    for (int i = 0; i < records_.Count(); ++i) {
        const ThreadRec& source = other.records_[i];
        ThreadRec& copy = records_[i];
        copy = source;
        // Only what runs here is run again; anything else is idle in the copy,
        // which has no child to wait for.
        copy.resume_ = source.resume_ || (source.OwnsChild() && !source.IsFinished() && source.Id() != 0);
        copy.finished_ = copy.resume_ ? 0 : 1;
    }
    Rebind();
}

void CThreadList::ResumeCopiedThreads() {
    for (auto& record : records_)
        if (record.resume_) record.Start(record.procedure_, record.id_, record.word1_, record.word2_);
}

void CThreadList::EndAll() {
    StopThread(-1, true);
    ReapAll();
    records_.SetSize(0);
}

void CThreadList::Rebind() {
    for (auto& record : records_) record.owner_ = this;
}

int CThreadList::StartThread(std::uint32_t procedure, std::uint32_t word1, std::uint32_t word2) {
    OnChildExit();
    std::uint32_t id = 1;
    for (const auto& record : records_)
        if (record.id_ >= id) id = record.id_ + 1;
    int index = -1;
    for (int i = 0; i < records_.Count(); ++i)
        if (records_[i].IsFinished() && !records_[i].resume_) {
            index = i;
            break;
        }
    if (index < 0) return -1;
    ThreadRec& record = records_[index];
    if (record.childStarted_) record.Reap(true);
    record = ThreadRec(this);
    record.finished_ = 0;
    record.Start(procedure, id, word1, word2);
    return index;
}

bool CThreadList::StopThread(int index, bool wait) {
    auto stop = [wait](ThreadRec& record) {
        record.Kill();
        record.resume_ = false;
        if (wait) {
            record.Reap(true);
            record.finished_ = 1;
        }
    };
    if (index >= 0) {
        if (index >= records_.Count()) return false;
        stop(records_[index]);
        return true;
    }
    if (index != -1) return false;
    for (;;) {
        ThreadRec* newest = nullptr;
        for (auto& record : records_)
            if (record.id_ > 0 && (!newest || record.id_ > newest->id_)) newest = &record;
        if (!newest) break;
        stop(*newest);
    }
    for (auto& record : records_) record.resume_ = false;
    return true;
}

bool CThreadList::ReapAll() {
    for (auto& record : records_)
        if (record.childStarted_) {
            record.Reap(true);
            record.finished_ = 1;
        }
    return true;
}

int CThreadList::OnChildExit() {
    int collected = 0;
    for (auto& record : records_)
        if (record.OwnsChild() && record.Reap(false)) {
            record.finished_ = 1;
            record.childStarted_ = 0;
            ++collected;
        }
    return collected;
}

void CThreadList::MarkFinished(ThreadRec& record) {
    for (auto& own : records_)
        if (&own == &record) own.finished_ = 1;
}

void CThreadList::RunProcedure(std::uint32_t procedure, ThreadRec& record) {
    using Procedure = void (CThreadList::*)(ThreadRec&);
    static constexpr Procedure kProcedureTable[kProcedures] = {
        &CThreadList::ThreadProc1, &CThreadList::ThreadProc2, &CThreadList::ThreadProc3,
        &CThreadList::ThreadProc4, &CThreadList::ThreadProc5, &CThreadList::ThreadProc6,
        &CThreadList::ThreadProc7, &CThreadList::ThreadProc8, &CThreadList::ThreadProc9,
        &CThreadList::ThreadProc10,
    };
    (this->*kProcedureTable[procedure - 1])(record);
}
