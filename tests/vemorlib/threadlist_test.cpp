// Background procedures in real forked children.
#include <vemorlib/threadlist.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <optional>
#include <vector>

namespace {

// What a child tells the test through a pipe (one write each, so never torn).
struct Report {
    // Procedure 1 sends kRan, kStopping and kEnded in that order, procedure 2 sends just kRan and
    // procedure 3 just kDone, so a test knows from the procedure it started which kinds to expect.
    enum Kind : int { kRan = 1, kStopping = 2, kEnded = 3, kDone = 4 } kind;
    pid_t pid;
    std::uint32_t procedure;
    std::uint32_t id;
    std::uint32_t word1;
    std::uint32_t word2;
    int terms;  // SIGTERMs the child received (kEnded)
};

// The signal handler writes it while ThreadProc1 polls it, hence the volatile sig_atomic_t. Each
// forked child counts in its own copy.
volatile sig_atomic_t g_terms = 0;
void CountTerm(int) { g_terms = g_terms + 1; }

// On EINTR nanosleep has put the remaining time back into t, so the loop sleeps just the rest and
// a signal cannot shorten the wait: 150 ms starts as 0 s and 150000000 ns.
void Sleep(long ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) == -1 && errno == EINTR) {
    }
}

class Worker : public CThreadList {
public:
    Worker(int records, int fd) : CThreadList(records), fd_(fd) {}
    // ResumeCopiedThreads belongs in this body: here virtual calls reach the ThreadProc overrides
    // of Worker and fd_ is set, neither of which holds yet while the base constructor runs.
    Worker(const Worker& other) : CThreadList(other), fd_(other.fd_) { ResumeCopiedThreads(); }
    Worker(Worker&& other) noexcept = default;

    // Runs until SIGTERM, then waits a little for any further SIGTERM and
    // reports how many arrived.
    void ThreadProc1(ThreadRec& r) override {
        // The order matters: the count is cleared before the handler is installed, so no counted
        // signal is wiped out, and kRan goes out last. A test that has read kRan therefore knows
        // that SIGTERM will be counted instead of killing the child.
        g_terms = 0;
        std::signal(SIGTERM, &CountTerm);
        Send(Report::kRan, r);
        while (g_terms == 0) pause();
        Send(Report::kStopping, r);
        // Without this window a second SIGTERM would arrive after the report, and terms would read
        // 1 even for a list that signals twice.
        Sleep(150);
        Send(Report::kEnded, r);
    }
    // Ends at once.
    void ThreadProc2(ThreadRec& r) override { Send(Report::kRan, r); }
    // Works on its own copy of the list: stopping everything there must not
    // reach the parent's other children.
    void ThreadProc3(ThreadRec& r) override {
        // kDone is sent after all three calls, so once the test has read it, a signal they might
        // send to the sibling is already on its way.
        StopThread(-1, true);
        ReapAll();
        OnChildExit();
        Send(Report::kDone, r);
    }

private:
    // The report is built in the child, so getpid() gives the pid that the tests compare with
    // ChildPid() in the parent. A failed write is not noticed here; it shows as a timeout in Next.
    void Send(Report::Kind kind, const ThreadRec& r) {
        const Report report{kind, getpid(), r.Procedure(), r.Id(), r.Word1(), r.Word2(), g_terms};
        [[maybe_unused]] auto n = write(fd_, &report, sizeof report);
    }
    // The write end of the fixture's pipe, borrowed: copies and moved workers share it, and
    // TearDown closes it.
    int fd_;
};

class ThreadListTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
    void TearDown() override {
        close(fds_[0]);
        close(fds_[1]);
    }

    // The next report, or none within the time; notices of a first SIGTERM
    // only when asked for.
    std::optional<Report> Next(int timeoutMs = 3000, bool stopping = false) {
        // The wait starts anew after each skipped kStopping, so a call can last longer than
        // timeoutMs. The fixture keeps the write end open itself, so a child that died without
        // reporting shows as a timeout and not as end of file.
        for (;;) {
            pollfd p{fds_[0], POLLIN, 0};
            if (poll(&p, 1, timeoutMs) != 1) return std::nullopt;
            Report r{};
            if (read(fds_[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) return std::nullopt;
            if (r.kind != Report::kStopping || stopping) return r;
        }
    }
    // Failures here are not fatal: with no report the caller gets a zeroed one and goes on, and a
    // report of the wrong kind is still returned.
    Report Expect(Report::Kind kind) {
        auto r = Next(3000, kind == Report::kStopping);
        EXPECT_TRUE(r.has_value()) << "no report from a child";
        if (!r) return Report{};
        EXPECT_EQ(r->kind, kind);
        return *r;
    }
    // ECHILD means that the pid is no longer a child of this process, so the list has already
    // waited for it. A running child gives 0 and so false; an ended but uncollected one is also
    // false, though this very call then collects it.
    static bool Collected(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD; }
    // Signal 0 only tests whether the process exists, and one that has ended but was not collected
    // still counts as existing.
    static bool Alive(pid_t pid) { return kill(pid, 0) == 0; }

    // Starts at -1 because TearDown also runs after a failed SetUp and must not close a real
    // descriptor then.
    int fds_[2] = {-1, -1};
};

TEST_F(ThreadListTest, ProceduresRunWithTheirWords) {
    Worker w(3, fds_[1]);
    ASSERT_EQ(w.StartThread(1, 11, 12), 0);
    ASSERT_EQ(w.StartThread(2, 21, 22), 1);
    std::vector<Report> ran{Expect(Report::kRan), Expect(Report::kRan)};
    // The two children run side by side, so their reports can arrive in either order; sorting by
    // procedure makes the checks below independent of that.
    if (ran[0].procedure == 2) std::swap(ran[0], ran[1]);
    EXPECT_EQ(ran[0].procedure, 1u);
    EXPECT_EQ(ran[0].id, 1u);
    EXPECT_EQ(ran[0].word1, 11u);
    EXPECT_EQ(ran[0].word2, 12u);
    EXPECT_EQ(ran[1].procedure, 2u);
    EXPECT_EQ(ran[1].id, 2u);
    EXPECT_EQ(ran[1].word1, 21u);
    EXPECT_EQ(ran[0].pid, w.GetThread(0).ChildPid());
    EXPECT_NE(ran[0].pid, getpid());
    EXPECT_TRUE(w.StopThread(-1, true));
    EXPECT_TRUE(Collected(ran[0].pid));
    EXPECT_TRUE(Collected(ran[1].pid));
}

TEST_F(ThreadListTest, StartFailsWhenEveryRecordRuns) {
    Worker w(2, fds_[1]);
    ASSERT_EQ(w.StartThread(1, 0, 0), 0);
    ASSERT_EQ(w.StartThread(1, 0, 0), 1);
    // Procedure 1 stays until SIGTERM, so both records are still busy here. With two records the
    // valid arguments of StopThread are -1 for all, 0 and 1; the next two lines try the values
    // just outside.
    EXPECT_EQ(w.StartThread(1, 0, 0), -1);
    EXPECT_FALSE(w.StopThread(2, true));
    EXPECT_FALSE(w.StopThread(-2, true));
}

TEST_F(ThreadListTest, StopAllEndsNewestFirstAndCollectsEveryChild) {
    Worker w(3, fds_[1]);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(w.StartThread(1, 0, 0), i);
    std::vector<pid_t> pids;
    // Reading all three kRan reports first makes sure that each child has its handler before the
    // stop begins.
    for (int i = 0; i < 3; ++i) pids.push_back(Expect(Report::kRan).pid);
    ASSERT_TRUE(w.StopThread(-1, true));
    std::vector<std::uint32_t> order;
    for (int i = 0; i < 3; ++i) {
        const Report r = Expect(Report::kEnded);
        order.push_back(r.id);
        EXPECT_EQ(r.terms, 1) << "child " << r.id;
    }
    // Ids start at 1 while record indexes start at 0, so index 2 holds id 3. The pipe keeps the
    // order of the writes, hence 3, 2, 1 shows that the youngest child ended first.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{3, 2, 1}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.GetThread(i).Id(), 0u);
        EXPECT_TRUE(w.GetThread(i).IsFinished());
        EXPECT_EQ(w.GetThread(i).ChildPid(), 0);
    }
    for (pid_t pid : pids) EXPECT_TRUE(Collected(pid)) << pid;
}

TEST_F(ThreadListTest, NoChildIsSignalledTwice) {
    pid_t pid = 0;
    {
        Worker w(1, fds_[1]);
        ASSERT_EQ(w.StartThread(1, 0, 0), 0);
        pid = Expect(Report::kRan).pid;
        EXPECT_TRUE(w.StopThread(0, false));
        Expect(Report::kStopping);  // so that a second signal could not merge with the first
        EXPECT_TRUE(w.StopThread(0, false));
        EXPECT_TRUE(w.StopThread(0, true));
        EXPECT_TRUE(w.StopThread(-1, true));
        EXPECT_TRUE(w.ReapAll());
    }  // and the destructor
    // The child wrote this before it exited and the pipe keeps it, so it can be read after the
    // list is gone. The count of 1 covers every stop, the reaping and the destructor together.
    EXPECT_EQ(Expect(Report::kEnded).terms, 1);
    EXPECT_TRUE(Collected(pid));
}

TEST_F(ThreadListTest, DestroyingTheListEndsAndCollectsItsChildren) {
    std::vector<pid_t> pids;
    {
        Worker w(2, fds_[1]);
        w.StartThread(1, 0, 0);
        w.StartThread(1, 0, 0);
        pids = {Expect(Report::kRan).pid, Expect(Report::kRan).pid};
    }
    EXPECT_EQ(Expect(Report::kEnded).terms, 1);
    EXPECT_EQ(Expect(Report::kEnded).terms, 1);
    for (pid_t pid : pids) EXPECT_TRUE(Collected(pid));
}

TEST_F(ThreadListTest, AChildNeverSignalsItsParentsOtherChildren) {
    Worker w(2, fds_[1]);
    ASSERT_EQ(w.StartThread(1, 0, 0), 0);
    const pid_t sibling = Expect(Report::kRan).pid;
    ASSERT_EQ(w.StartThread(3, 0, 0), 1);
    Expect(Report::kDone);
    // 300 ms is longer than the 150 ms a stopped child waits before kEnded, so a signalled sibling
    // would show up here; its kStopping notice alone would be skipped.
    EXPECT_FALSE(Next(300).has_value()) << "the sibling was stopped by the other child";
    EXPECT_TRUE(Alive(sibling));
    EXPECT_TRUE(w.StopThread(-1, true));
    EXPECT_EQ(Expect(Report::kEnded).terms, 1);
}

TEST_F(ThreadListTest, AnEndedChildIsCollectedAndItsRecordReused) {
    Worker w(1, fds_[1]);
    ASSERT_EQ(w.StartThread(2, 0, 0), 0);
    const pid_t first = Expect(Report::kRan).pid;
    int collected = 0;
    // The child exits some time after its kRan report, so the exit is polled for, up to 100 times
    // 10 ms, or about one second.
    for (int i = 0; i < 100 && collected == 0; ++i) {
        collected = w.OnChildExit();
        if (!collected) Sleep(10);
    }
    EXPECT_EQ(collected, 1);
    EXPECT_TRUE(w.GetThread(0).IsFinished());
    EXPECT_TRUE(Collected(first));
    ASSERT_EQ(w.StartThread(2, 5, 6), 0);
    const Report again = Expect(Report::kRan);
    EXPECT_EQ(again.id, 2u);  // ids keep rising
    EXPECT_EQ(again.word1, 5u);
    w.StopThread(-1, true);
    EXPECT_TRUE(Collected(again.pid));
}

TEST_F(ThreadListTest, ACopyRunsItsOwnChildForTheSameProcedure) {
    Worker original(1, fds_[1]);
    ASSERT_EQ(original.StartThread(1, 7, 8), 0);
    const Report first = Expect(Report::kRan);
    {
        // Nothing calls StartThread on the copy: its constructor starts a second child from the
        // copied record, with the same id and words.
        Worker copy(original);
        const Report second = Expect(Report::kRan);
        EXPECT_NE(second.pid, first.pid);
        EXPECT_EQ(second.procedure, 1u);
        EXPECT_EQ(second.id, first.id);
        EXPECT_EQ(second.word1, 7u);
        EXPECT_EQ(second.word2, 8u);
        EXPECT_EQ(copy.GetThread(0).ChildPid(), second.pid);
        EXPECT_TRUE(copy.StopThread(-1, true));
        EXPECT_EQ(Expect(Report::kEnded).pid, second.pid);
    }
    EXPECT_TRUE(Alive(first.pid));
    EXPECT_EQ(original.GetThread(0).ChildPid(), first.pid);
    original.StopThread(-1, true);
    EXPECT_EQ(Expect(Report::kEnded).pid, first.pid);
}

TEST_F(ThreadListTest, ACopyOfAStoppedRecordIsIdle) {
    Worker original(1, fds_[1]);
    ASSERT_EQ(original.StartThread(1, 0, 0), 0);
    const pid_t pid = Expect(Report::kRan).pid;
    ASSERT_TRUE(original.StopThread(0, false));  // signalled, not yet collected
    Worker copy(original);
    // The record had been told to stop before it was copied, so no child is resumed for it and the
    // copy's single record is free for StartThread.
    EXPECT_TRUE(copy.GetThread(0).IsFinished());
    EXPECT_EQ(copy.GetThread(0).ChildPid(), 0);
    ASSERT_EQ(copy.StartThread(2, 0, 0), 0);
    auto a = Next(), b = Next();  // the new child runs while the old one ends, in either order
    ASSERT_TRUE(a && b);
    if (a->kind != Report::kRan) std::swap(a, b);
    EXPECT_EQ(a->kind, Report::kRan);
    EXPECT_EQ(a->procedure, 2u);
    EXPECT_EQ(b->kind, Report::kEnded);
    EXPECT_EQ(b->pid, pid);
    EXPECT_TRUE(original.StopThread(0, true));
    EXPECT_TRUE(Collected(pid));
}

TEST_F(ThreadListTest, AMoveTakesTheChildAlong) {
    Worker from(1, fds_[1]);
    ASSERT_EQ(from.StartThread(1, 0, 0), 0);
    const pid_t pid = Expect(Report::kRan).pid;
    Worker to(std::move(from));
    EXPECT_EQ(to.GetThread(0).ChildPid(), pid);
    // Each record points back to its list, so the move has to redirect that pointer. The source is
    // left with no records, and its destructor has no child to signal.
    EXPECT_EQ(to.GetThread(0).Owner(), &to);
    EXPECT_EQ(from.GetThreadCount(), 0);
    EXPECT_TRUE(from.StopThread(-1, true));  // nothing of its own left to stop
    EXPECT_FALSE(Next(200).has_value());
    EXPECT_TRUE(to.StopThread(0, true));
    EXPECT_EQ(Expect(Report::kEnded).terms, 1);
    EXPECT_TRUE(Collected(pid));
}

}  // namespace
