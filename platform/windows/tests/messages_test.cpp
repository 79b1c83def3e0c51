/*
 * Drives the emulated Win32 message layer from a GoogleTest suite: each window comes from
 * test::makeWindow with a Handler lambda that answers its messages, and worker threads from
 * test::startThread post, send and set timers on it. State shared between a handler and the test
 * body is captured by reference, and values written on another thread are atomics. Events order
 * the threads so that a send arrives only once a given pump is running. The checks cover which
 * thread runs each message, the values sends return, the order of nested pumps, quit and peek
 * filters, timers, and the messages reaching windows from inside GLib main loops and contexts.
 */
#include "windows/windows.h"

#include "test_window.h"
#include "testing/children.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib-unix.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

using test::Handler;
using test::joinThread;
using test::makeWindow;
using test::startThread;

namespace {

// Private message numbers above WM_USER, so they never collide with system messages; tests derive
// more from them, such as kPosted + 10 and WM_USER + 20.
constexpr UINT kPosted = WM_USER + 1;
constexpr UINT kSent = WM_USER + 2;
constexpr UINT kDone = WM_USER + 3;

// Drains the calling thread's queue without waiting. Messages that handlers post during the drain
// are taken by the same loop, because it peeks again until PeekMessageA finds nothing.
void dispatchAll() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

// The shape of a modal wait that pumps: take what is queued, then sleep one slice.
template <typename Done>
void pumpUntil(Done done) {
    // Done is checked again before the wait so a met condition costs no 20 ms sleep. The timeout
    // bounds how long a missed wake-up can stall the loop. Sends from other threads are served
    // while this thread peeks.
    while (!done()) {
        dispatchAll();
        if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// The worker posts three messages, sends one with wParam 21, then posts kDone. InSendMessage tells
// the two paths apart, the send is answered 21 * 2 = 42 on the owner thread, and kDone's
// PostQuitMessage(7) ends the loop below.
TEST(Messages, PostAndSendAcrossThreads) {
    DWORD owner = GetCurrentThreadId();
    int posted = 0;
    std::atomic<DWORD> sentOn{0};
    Handler h = [&](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == kPosted) {
            EXPECT_FALSE(InSendMessage());
            return ++posted, 0;
        }
        if (msg == kSent) {
            EXPECT_TRUE(InSendMessage());
            sentOn = GetCurrentThreadId();
            return static_cast<LRESULT>(w * 2);
        }
        if (msg == kDone) return PostQuitMessage(7), 0;
        return DefWindowProcA(hwnd, msg, w, l);
    };
    HWND hwnd = makeWindow(&h);
    ASSERT_NE(hwnd, nullptr);
    std::atomic<LRESULT> answer{0};
    HANDLE worker = startThread([&] {
        // The posts are queued before the send, and kDone is posted only after the send returns.
        // Because kDone comes last in the queue, all three posts are counted before the quit.
        for (int i = 0; i < 3; ++i) PostMessageA(hwnd, kPosted, 0, 0);
        answer = SendMessageA(hwnd, kSent, 21, 0);
        PostMessageA(hwnd, kDone, 0, 0);
    });
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
    joinThread(worker);
    // When GetMessageA returns 0 it leaves WM_QUIT in m, so m still holds the quit message and its
    // exit code 7.
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(posted, 3);
    EXPECT_EQ(answer.load(), 42);
    EXPECT_EQ(sentOn.load(), owner);
    DestroyWindow(hwnd);
}

// A posted message whose handler pumps, dispatching a second one whose handler pumps again:
// the worker's send is answered two levels deep.
TEST(Messages, SendAnsweredInsideNestedPumps) {
    // The worker waits on this event, so the send cannot arrive until the inner handler is
    // pumping. Without it the outer pump could serve the send first, and the log order would
    // differ.
    HANDLE innerRunning = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::string> log;
    bool answered = false;
    HWND hwnd = nullptr;
    Handler h = [&](HWND self, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        switch (msg) {
            case kPosted:
                log.push_back("outer in");
                PostMessageA(self, kPosted + 10, 0, 0);
                // Answered is a plain bool because kSent's handler runs on this same thread,
                // inside whichever pump is innermost at the time.
                pumpUntil([&] { return answered; });
                log.push_back("outer out");
                return 0;
            case kPosted + 10:
                log.push_back("inner in");
                SetEvent(innerRunning);
                pumpUntil([&] { return answered; });
                log.push_back("inner out");
                return 0;
            case kSent:
                log.push_back("sent");
                answered = true;
                return 99;
        }
        return DefWindowProcA(self, msg, w, l);
    };
    hwnd = makeWindow(&h);
    std::atomic<LRESULT> answer{0};
    HANDLE worker = startThread([&] {
        WaitForSingleObject(innerRunning, INFINITE);
        answer = SendMessageA(hwnd, kSent, 0, 0);
    });
    PostMessageA(hwnd, kPosted, 0, 0);
    // DispatchMessageA of kPosted returns only after both nested pumps have unwound, so one drain
    // is enough here.
    dispatchAll();
    joinThread(worker);
    EXPECT_EQ(answer.load(), 99);
    EXPECT_EQ(log, (std::vector<std::string>{"outer in", "inner in", "sent", "inner out", "outer out"}));
    DestroyWindow(hwnd);
    CloseHandle(innerRunning);
}

// Both threads send to each other at once, and each must serve the other's send while blocked in
// its own. kAsk then makes the worker send back to this thread while this thread waits on kAsk.
TEST(Messages, ThreadsSendingToEachOtherDoNotDeadlock) {
    constexpr UINT kAsk = WM_USER + 5, kAskBack = WM_USER + 6, kPing = WM_USER + 7;
    HWND mine = nullptr;
    std::atomic<HWND> theirs{nullptr};
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<LRESULT> pingAnswer{0};
    Handler mainHandler = [&](HWND self, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == kAskBack) return 5;
        if (msg == kPing) return 6;
        return DefWindowProcA(self, msg, w, l);
    };
    mine = makeWindow(&mainHandler);
    DWORD workerId = 0;
    HANDLE worker = startThread(
        [&] {
            // For kAsk the worker returns its send's answer plus 100: this thread answers kAskBack
            // with 5, so the expected result is 105.
            Handler workerHandler = [&](HWND self, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
                // Sends back to the thread that is blocked sending to us.
                if (msg == kAsk) return SendMessageA(mine, kAskBack, 0, 0) + 100;
                if (msg == kPing) return 60;
                return DefWindowProcA(self, msg, w, l);
            };
            // Atomic because this thread reads theirs after waiting on ready.
            theirs = makeWindow(&workerHandler);
            SetEvent(ready);
            // Not pumping: both threads send at the same moment.
            WaitForSingleObject(go, INFINITE);
            // The worker sends to this thread before it starts its own GetMessageA loop. Its kPing
            // and kAsk are therefore served only while it is blocked in this send or pumping
            // afterwards.
            pingAnswer = SendMessageA(mine, kPing, 0, 0);
            MSG m;
            while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
            DestroyWindow(theirs);
        },
        &workerId);
    WaitForSingleObject(ready, INFINITE);
    SetEvent(go);
    // Answered with 60 by the worker's handler. When this arrives the worker may be blocked in its
    // own send, and it must still serve this one.
    EXPECT_EQ(SendMessageA(theirs, kPing, 0, 0), 60);
    EXPECT_EQ(SendMessageA(theirs, kAsk, 0, 0), 105);
    while (pingAnswer.load() == 0) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    // The wait loop above ends only once the worker's kPing has been answered with 6. That may
    // happen during this thread's own sends or during its waits.
    EXPECT_EQ(pingAnswer.load(), 6);
    // The quit is posted to the worker's thread id, because PostQuitMessage only affects the
    // calling thread. It ends the worker's GetMessageA loop.
    PostThreadMessageA(workerId, WM_QUIT, 0, 0);
    joinThread(worker);
    DestroyWindow(mine);
    CloseHandle(ready);
    CloseHandle(go);
}

TEST(Messages, SubclassAnswersRegisteredMessageAndPassesTheRest) {
    // Static because the replacement proc and the handler are captureless lambdas converted to
    // plain function pointers, and such lambdas can only reach statics.
    static WNDPROC previous = nullptr;
    static UINT autoPlay = 0;
    // Registered message names are matched without regard to case: both spellings give one number,
    // and a different name gives a different one. Every such number lies in the registered range
    // starting at 0xC000.
    autoPlay = RegisterWindowMessageA("QueryCancelAutoPlay");
    EXPECT_GE(autoPlay, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageA("querycancelautoplay"), autoPlay);
    EXPECT_NE(RegisterWindowMessageA("SomethingElse"), autoPlay);

    Handler h = [](HWND self, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_USER) return static_cast<LRESULT>(w + l);
        if (msg == autoPlay) return 0;
        return DefWindowProcA(self, msg, w, l);
    };
    HWND hwnd = makeWindow(&h);
    WNDPROC replacement = [](HWND self, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == autoPlay) return 1;
        return CallWindowProcA(previous, self, msg, w, l);
    };
    // SetWindowLongA returns the proc it replaced. It is expected to be test::handlerProc, and the
    // replacement forwards everything except autoPlay to it.
    previous = reinterpret_cast<WNDPROC>(SetWindowLongA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(replacement)));
    EXPECT_EQ(previous, &test::handlerProc);
    // The subclass answers autoPlay with 1 before the handler can answer 0. WM_USER passes through
    // CallWindowProcA to the handler, which returns 2 + 3 = 5.
    EXPECT_EQ(SendMessageA(hwnd, autoPlay, 0, 0), 1);
    EXPECT_EQ(SendMessageA(hwnd, WM_USER, 2, 3), 5);
    PostMessageA(hwnd, WM_USER, 4, 4);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, hwnd, 0, 0, PM_REMOVE));
    // DispatchMessageA returns the window proc's result, and it goes through the subclass as well:
    // 4 + 4 = 8.
    EXPECT_EQ(DispatchMessageA(&m), 8);
    // With the original proc restored, autoPlay reaches the handler again and is answered with 0.
    SetWindowLongA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    EXPECT_EQ(SendMessageA(hwnd, autoPlay, 0, 0), 0);
    DestroyWindow(hwnd);
}

// The worker posts on every pass and sends on odd passes (i = 1 and i = 3), for 5 posts and 2
// sends. Each send blocks the worker until this thread dispatches, so the thread cannot end while
// a send is pending.
TEST(Messages, MsgWaitReturnsOnThreadEndWhileMessagesAreDispatched) {
    int posted = 0, sent = 0;
    Handler h = [&](HWND self, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == kPosted) return ++posted, 0;
        if (msg == kSent) return ++sent, 1;
        return DefWindowProcA(self, msg, w, l);
    };
    HWND hwnd = makeWindow(&h);
    HANDLE worker = startThread([&] {
        for (int i = 0; i < 5; ++i) {
            PostMessageA(hwnd, kPosted, 0, 0);
            if (i % 2) SendMessageA(hwnd, kSent, 0, 0);
        }
    });
    for (;;) {
        // With one handle, WAIT_OBJECT_0 means the thread ended and WAIT_OBJECT_0 + 1 means input
        // is waiting. Any other result fails the test.
        DWORD r = MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) break;
        ASSERT_EQ(r, WAIT_OBJECT_0 + 1);
        dispatchAll();
    }
    // Posts queued just before the thread ended are still in the queue, so they are drained once
    // more after the loop.
    dispatchAll();
    EXPECT_EQ(posted, 5);
    EXPECT_EQ(sent, 2);
    // The wait has already seen the thread end, so its handle is only closed.
    CloseHandle(worker);
    DestroyWindow(hwnd);
}

TEST(Messages, MsgWaitResults) {
    Handler h;
    HWND hwnd = makeWindow(&h);
    // An auto-reset event, created unsignaled.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // With an empty queue and an unsignaled event, both a 10 ms wait and a zero-timeout wait with
    // no handles report WAIT_TIMEOUT.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10, QS_ALLINPUT), WAIT_TIMEOUT);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);

    // Input already queued is reported and left in the queue.
    PostMessageA(hwnd, kPosted, 0, 0);
    // A queued post is reported as WAIT_OBJECT_0 + count, here WAIT_OBJECT_0 + 1. The message is
    // not removed, as the peek that follows shows.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, kPosted);

    HANDLE setter = startThread([&] { SetEvent(event); });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    joinThread(setter);

    HANDLE bogus = reinterpret_cast<HANDLE>(0x1234);
    // A handle value that names no object makes the whole wait fail with WAIT_FAILED rather than
    // time out.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &bogus, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
    CloseHandle(event);
    DestroyWindow(hwnd);
}

// The quit request is served only after the message posted before it, and it is consumed once
// GetMessageA returns FALSE for it.
TEST(Messages, QuitEndsGetMessageAfterWhatWasPostedBefore) {
    Handler h;
    HWND hwnd = makeWindow(&h);
    PostMessageA(hwnd, kPosted, 1, 0);
    PostQuitMessage(3);
    MSG m;
    // PM_NOREMOVE leaves the quit request in place.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    // GetMessageA returns the earlier post first, even though a peek has already seen the quit.
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, kPosted);
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    // Nothing is left after the quit: it was removed together with the return of FALSE.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(hwnd);
}

// Window a holds WM_USER + 1, window b holds WM_USER + 2, and the thread itself holds WM_USER + 3
// with no window.
TEST(Messages, PeekFiltersAndNoRemove) {
    Handler h;
    HWND a = makeWindow(&h);
    HWND b = makeWindow(&h);
    PostMessageA(a, WM_USER + 1, 0, 0);
    PostMessageA(b, WM_USER + 2, 0, 0);
    PostThreadMessageA(GetCurrentThreadId(), WM_USER + 3, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 2u);
    // The range WM_USER + 2 to WM_USER + 3 leaves out a's message, so the first match in queue
    // order is b's.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(m.hwnd, b);
    // A window filter of -1 selects only messages posted to the thread with no window, here
    // WM_USER + 3.
    ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.message, WM_USER + 3u);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    // Posting to a handle value that names no window fails and sets ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x4242), WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    DestroyWindow(a);
    DestroyWindow(b);
}

// PeekMessageA finds no posted message and returns FALSE each time, yet serves the worker's
// pending send inside the call. The loop therefore ends once the handler has run.
TEST(Messages, PeekWithoutRemoveServesSentMessages) {
    std::atomic<bool> served{false};
    Handler h = [&](HWND self, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == kSent) return served = true, 11;
        return DefWindowProcA(self, msg, w, l);
    };
    HWND hwnd = makeWindow(&h);
    std::atomic<LRESULT> answer{0};
    HANDLE worker = startThread([&] { answer = SendMessageA(hwnd, kSent, 0, 0); });
    MSG m;
    while (!served) {
        EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
        if (!served) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    joinThread(worker);
    EXPECT_EQ(answer.load(), 11);
    DestroyWindow(hwnd);
}

// DestroyWindow must release the worker's pending send with 0 without ever running kSent's
// handler, which is why calls stays 0.
TEST(Messages, DestroyingTheTargetReleasesAWaitingSender) {
    int calls = 0;
    Handler h = [&](HWND self, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == kSent) return ++calls, 5;
        return DefWindowProcA(self, msg, w, l);
    };
    HWND hwnd = makeWindow(&h);
    HANDLE sending = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<LRESULT> answer{-1};
    HANDLE worker = startThread([&] {
        SetEvent(sending);
        answer = SendMessageA(hwnd, kSent, 0, 0);
    });
    WaitForSingleObject(sending, INFINITE);
    Sleep(50);  // lets the send reach the queue; either way it must come back with 0
    // This thread does not pump between the event and the destroy, so the send cannot have been
    // served before it.
    DestroyWindow(hwnd);
    joinThread(worker);
    EXPECT_EQ(answer.load(), 0);
    EXPECT_EQ(calls, 0);
    CloseHandle(sending);
}

// The owner thread creates a window with no handler and then ends without pumping. A send that is
// blocked on the window must return 0 when the thread ends, and afterwards the window and the
// thread id both refuse posts.
TEST(Messages, WindowsOfAnEndedThreadAreGone) {
    std::atomic<HWND> orphan{nullptr};
    HANDLE created = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD ownerId = 0;
    HANDLE owner = startThread(
        [&] {
            orphan = makeWindow(nullptr);
            SetEvent(created);
            WaitForSingleObject(go, INFINITE);  // ends without pumping or destroying
        },
        &ownerId);
    WaitForSingleObject(created, INFINITE);
    std::atomic<LRESULT> answer{-1};
    HANDLE sender = startThread([&] { answer = SendMessageA(orphan, WM_USER, 0, 0); });
    Sleep(50);  // lets the send reach the queue; either way it must come back with 0
    SetEvent(go);
    test::joinThread(owner);
    // The sender is joined after the owner because its send can return only once the owner thread
    // has ended.
    test::joinThread(sender);
    EXPECT_EQ(answer.load(), 0);
    EXPECT_FALSE(IsWindow(orphan));
    EXPECT_FALSE(PostMessageA(orphan, WM_USER, 0, 0));
    EXPECT_FALSE(PostThreadMessageA(ownerId, WM_USER, 0, 0));
    // Read right after the failed PostThreadMessageA, before any other call can overwrite the last
    // error.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
    CloseHandle(created);
    CloseHandle(go);
}

// After fork() only the thread that forked goes on: in the child a window of another thread
// answers a send with 0 at once and refuses posts, while this thread's windows work as before,
// and in the parent every window does.
TEST(Messages, ChildOfAForkReachesOnlyTheWindowsOfItsOwnThread) {
    // The remote window belongs to the pumping thread. It doubles wParam for kSent, and kDone ends
    // that thread's loop.
    Handler remoteHandler = [](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == kSent) return static_cast<LRESULT>(w * 2);
        if (msg == kDone) return PostQuitMessage(0), 0;
        return DefWindowProcA(hwnd, msg, w, l);
    };
    std::atomic<HWND> remote{nullptr};
    HANDLE pumping = startThread([&] {
        remote = makeWindow(&remoteHandler);
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
        DestroyWindow(remote);
    });
    while (!remote) Sleep(1);
    int posted = 0;
    Handler localHandler = [&](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == kPosted) return ++posted, 0;
        return DefWindowProcA(hwnd, msg, w, l);
    };
    HWND local = makeWindow(&localHandler);
    // Before the fork the remote thread answers 21 * 2 = 42.
    ASSERT_EQ(SendMessageA(remote, kSent, 21, 0), 42);

    // Each nonzero code the child returns names the check that failed. posted in the child is the
    // child's own copy, so pumpUntil waits for the child's local post, and the parent's counter
    // stays 0.
    const std::vector<int> statuses = fixtures::runChildren(
        1,
        [&](int) {
            if (SendMessageA(remote, kSent, 21, 0) != 0) return 1;
            if (PostMessageA(remote, kPosted, 0, 0)) return 2;
            if (!PostMessageA(local, kPosted, 0, 0)) return 3;
            pumpUntil([&] { return posted == 1; });
            return 0;
        },
        30);
    EXPECT_EQ(statuses[0], 0);

    // Back in the parent the remote thread still answers, and kDone ends its loop so it can be
    // joined.
    EXPECT_EQ(SendMessageA(remote, kSent, 21, 0), 42);
    PostMessageA(remote, kDone, 0, 0);
    joinThread(pumping);
    DestroyWindow(local);
}

TEST(Messages, TimersFireOnTheOwningThread) {
    int ticks = 0;
    Handler h = [&](HWND self, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        // The timer runs with id 7 every 10 ms. The third tick kills it and posts the quit, so no
        // fourth tick is counted.
        if (msg == WM_TIMER && w == 7 && ++ticks == 3) {
            EXPECT_TRUE(KillTimer(self, 7));
            PostQuitMessage(0);
        }
        return DefWindowProcA(self, msg, w, l);
    };
    HWND hwnd = makeWindow(&h);
    // With a window, SetTimer returns the id it was given.
    EXPECT_EQ(SetTimer(hwnd, 7, 10, nullptr), 7u);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
    EXPECT_EQ(ticks, 3);
    // Killing a timer that is already gone fails.
    EXPECT_FALSE(KillTimer(hwnd, 7));

    // A timer set from another thread on a worker's window runs on the worker.
    static std::atomic<DWORD> firedOn{0};
    std::atomic<HWND> workerWindow{nullptr};
    DWORD workerId = 0;
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Handler workerHandler = [&](HWND self, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_TIMER) {
            firedOn = GetCurrentThreadId();
            KillTimer(self, w);
            PostQuitMessage(0);
        }
        return DefWindowProcA(self, msg, w, l);
    };
    HANDLE worker = startThread(
        [&] {
            workerWindow = makeWindow(&workerHandler);
            SetEvent(ready);
            MSG wm;
            while (GetMessageA(&wm, nullptr, 0, 0) > 0) DispatchMessageA(&wm);
            DestroyWindow(workerWindow);
        },
        &workerId);
    WaitForSingleObject(ready, INFINITE);
    // SetTimer is called from this thread, but the WM_TIMER is dispatched by the worker's
    // GetMessageA loop. The handler then kills the timer and quits, which lets the worker be
    // joined.
    SetTimer(workerWindow, 1, 10, nullptr);
    joinThread(worker);
    EXPECT_EQ(firedOn.load(), workerId);
    CloseHandle(ready);
    DestroyWindow(hwnd);
}

TEST(Messages, TimerProcWithoutWindow) {
    // Static because the TIMERPROC is a captureless lambda. calls is reset because statics outlive
    // a single run of the test.
    static int calls = 0;
    static UINT_PTR seen = 0;
    calls = 0;
    TIMERPROC proc = [](HWND hwnd, UINT msg, UINT_PTR id, DWORD) {
        EXPECT_EQ(hwnd, nullptr);
        EXPECT_EQ(msg, WM_TIMER);
        seen = id;
        ++calls;
    };
    // With no window and id 0, SetTimer picks a fresh nonzero id. The proc is reached when
    // DispatchMessageA handles the timer's WM_TIMER.
    UINT_PTR id = SetTimer(nullptr, 0, 10, proc);
    ASSERT_NE(id, 0u);
    while (calls < 2) {
        MSG m;
        if (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
    }
    EXPECT_EQ(seen, id);
    EXPECT_TRUE(KillTimer(nullptr, id));
    // A posted WM_TIMER naming a proc no timer has is not a call into that address.
    MSG fake{nullptr, WM_TIMER, id, reinterpret_cast<LPARAM>(proc), 0, {}};
    // The timer has been killed, so dispatching a WM_TIMER whose lParam carries the proc must not
    // call it. calls stays at 2.
    DispatchMessageA(&fake);
    EXPECT_EQ(calls, 2);
}

// The thread runs a plain GLib loop: posted, sent and timer messages and paint reach the window
// without a pump of ours.
TEST(Messages, DispatchedInsideGLibMainLoop) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    int posted = 0, timers = 0, paints = 0;
    bool sent = false;
    auto maybeQuit = [&] {
        // The loop quits only once all four kinds of message have arrived: two posts, the send, a
        // tick and a paint.
        if (posted == 2 && sent && timers >= 1 && paints >= 1) g_main_loop_quit(loop);
    };
    Handler h = [&](HWND self, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        LRESULT r = 0;
        switch (msg) {
            case kPosted: ++posted; break;
            case kSent: sent = true; r = 4; break;
            // Killing the timer on its first tick and validating the window on each paint stop
            // further timers and repaints.
            case WM_TIMER: ++timers; KillTimer(self, w); break;
            case WM_PAINT: ++paints; ValidateRect(self, nullptr); break;
            default: return DefWindowProcA(self, msg, w, l);
        }
        maybeQuit();
        return r;
    };
    // WS_VISIBLE makes the new window need painting, so a WM_PAINT arrives.
    HWND hwnd = makeWindow(&h, WS_VISIBLE);
    SetTimer(hwnd, 1, 10, nullptr);
    std::atomic<LRESULT> answer{0};
    HANDLE worker = startThread([&] {
        PostMessageA(hwnd, kPosted, 0, 0);
        answer = SendMessageA(hwnd, kSent, 0, 0);
        PostMessageA(hwnd, kPosted, 0, 0);
    });
    g_main_loop_run(loop);
    joinThread(worker);
    EXPECT_EQ(answer.load(), 4);
    EXPECT_EQ(posted, 2);
    g_main_loop_unref(loop);
    DestroyWindow(hwnd);
}

// A worker that pushed a context of its own and runs a GLib loop on it gets its messages there.
TEST(Messages, WorkerGLibLoopOnItsOwnContext) {
    std::atomic<HWND> target{nullptr};
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> handledOn{0};
    DWORD workerId = 0;
    HANDLE worker = startThread(
        [&] {
            // The new context is pushed as the thread default before makeWindow. The check that
            // follows shows that the thread's queue is tied to that context.
            GMainContext* context = g_main_context_new();
            g_main_context_push_thread_default(context);
            GMainLoop* loop = g_main_loop_new(context, FALSE);
            Handler h = [&](HWND self, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
                if (msg == kDone) {
                    handledOn = GetCurrentThreadId();
                    g_main_loop_quit(loop);
                    return 0;
                }
                return DefWindowProcA(self, msg, w, l);
            };
            target = makeWindow(&h);
            EXPECT_EQ(windows::threadContext(), context);
            SetEvent(ready);
            // The loop runs on the worker's own context, and kDone, posted from the main thread,
            // is dispatched inside it on the worker.
            g_main_loop_run(loop);
            // Teardown runs in the reverse of setup: window, loop, then popping and releasing the
            // context.
            DestroyWindow(target);
            g_main_loop_unref(loop);
            g_main_context_pop_thread_default(context);
            g_main_context_unref(context);
        },
        &workerId);
    WaitForSingleObject(ready, INFINITE);
    PostMessageA(target, kDone, 0, 0);
    joinThread(worker);
    EXPECT_EQ(handledOn.load(), workerId);
    CloseHandle(ready);
}

// A GLib loop inside a handler dispatched by our pump, and our pump inside a handler that
// the GLib loop dispatched: a worker's send is answered at the bottom.
TEST(Messages, PumpsAndGLibLoopsNest) {
    constexpr UINT kModal = WM_USER + 20, kInner = WM_USER + 21;
    GMainLoop* modal = g_main_loop_new(nullptr, FALSE);
    HANDLE innerRunning = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::string> log;
    bool answered = false;
    Handler h = [&](HWND self, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        // The order is: this thread's GetMessageA loop dispatches kModal, whose GLib loop
        // dispatches kInner, whose pumpUntil serves the worker's send. kInner then quits the GLib
        // loop, and kModal posts the quit that ends the outer loop.
        switch (msg) {
            case kModal:
                log.push_back("modal in");
                PostMessageA(self, kInner, 0, 0);
                g_main_loop_run(modal);
                log.push_back("modal out");
                PostQuitMessage(0);
                return 0;
            case kInner:
                log.push_back("inner in");
                SetEvent(innerRunning);
                pumpUntil([&] { return answered; });
                log.push_back("inner out");
                g_main_loop_quit(modal);
                return 0;
            case kSent:
                log.push_back("sent");
                answered = true;
                return 3;
        }
        return DefWindowProcA(self, msg, w, l);
    };
    HWND hwnd = makeWindow(&h);
    std::atomic<LRESULT> answer{0};
    HANDLE worker = startThread([&] {
        WaitForSingleObject(innerRunning, INFINITE);
        answer = SendMessageA(hwnd, kSent, 0, 0);
    });
    PostMessageA(hwnd, kModal, 0, 0);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
    joinThread(worker);
    EXPECT_EQ(answer.load(), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"modal in", "inner in", "sent", "inner out", "modal out"}));
    g_main_loop_unref(modal);
    CloseHandle(innerRunning);
    DestroyWindow(hwnd);
}

// Changing another thread's window runs its messages on the owner's thread.
TEST(Messages, ForeignThreadMovesAndNamesAWindow) {
    DWORD owner = GetCurrentThreadId();
    std::atomic<DWORD> movedOn{0}, namedOn{0};
    std::atomic<int> moveX{0};
    Handler h = [&](HWND self, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        // GET_X_LPARAM sign-extends the low word, so an x of -7 arrives as -7; LOWORD would give
        // 65529.
        if (msg == WM_MOVE) movedOn = GetCurrentThreadId(), moveX = GET_X_LPARAM(l);
        if (msg == WM_SETTEXT) namedOn = GetCurrentThreadId();
        return DefWindowProcA(self, msg, w, l);
    };
    // Records only the thread on which the invalidation callback runs; the other callbacks do
    // nothing.
    struct OwnerCheck : windows::Presenter {
        std::atomic<DWORD> invalidatedOn{0};
        void invalidated(HWND, const RECT&) override { invalidatedOn = GetCurrentThreadId(); }
        void moved(HWND, const RECT&) override {}
        void shown(HWND, bool) override {}
        void destroyed(HWND) override {}
    } presenter;
    HWND hwnd = makeWindow(&h);
    windows::setPresenter(hwnd, &presenter);
    std::atomic<bool> done{false};
    HANDLE worker = startThread([&] {
        // Each call changes a window owned by the main thread. Its WM_MOVE and WM_SETTEXT must run
        // there, served by pumpUntil below.
        MoveWindow(hwnd, -7, 3, 10, 10, TRUE);
        SetWindowTextA(hwnd, "renamed");
        InvalidateRect(hwnd, nullptr, FALSE);
        done = true;
    });
    // Waits both for the worker to finish and for the presenter to be told of the invalidation,
    // which happens on the owner thread.
    pumpUntil([&] { return done.load() && presenter.invalidatedOn.load() != 0; });
    joinThread(worker);
    EXPECT_EQ(presenter.invalidatedOn.load(), owner);
    EXPECT_EQ(movedOn.load(), owner);
    EXPECT_EQ(namedOn.load(), owner);
    EXPECT_EQ(moveX.load(), -7);
    char text[16];
    GetWindowTextA(hwnd, text, sizeof text);
    EXPECT_STREQ(text, "renamed");
    DestroyWindow(hwnd);
}

TEST(Messages, PumpOnceServesGLibSourcesAndMessages) {
    int posted = 0;
    Handler h = [&](HWND self, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == kPosted) return ++posted, 0;
        return DefWindowProcA(self, msg, w, l);
    };
    HWND hwnd = makeWindow(&h);
    bool idleRan = false;
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer p) -> gboolean {
            *static_cast<bool*>(p) = true;
            return G_SOURCE_REMOVE;
        }, &idleRan, nullptr);
    PostMessageA(hwnd, kPosted, 0, 0);
    // pumpOnce is called until it returns false; by then both the GLib idle source and the posted
    // message must have run.
    while (windows::pumpOnce(false)) {
    }
    EXPECT_TRUE(idleRan);
    EXPECT_EQ(posted, 1);
    DestroyWindow(hwnd);
}

// Looks that do not wait come in runs (a host's pump, then a control's look at its connection):
// one soon after a poll is answered without another, yet still runs what is ready without one,
// and a descriptor that becomes ready is seen by the looks that follow.
TEST(Messages, LooksInQuickSuccessionServeReadyWorkAndSeeDescriptors) {
    MSG m;
    // The first look polls. The idle is added after it, so the next look comes soon after a poll,
    // and it must still run the idle.
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    bool idleRan = false;
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer p) -> gboolean {
            *static_cast<bool*>(p) = true;
            return G_SOURCE_REMOVE;
        }, &idleRan, nullptr);
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_TRUE(idleRan);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    bool readable = false;
    const guint watch = g_unix_fd_add(fds[0], G_IO_IN, [](gint, GIOCondition, gpointer p) -> gboolean {
            *static_cast<bool*>(p) = true;
            return G_SOURCE_REMOVE;
        }, &readable);
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    const DWORD start = GetTickCount();
    while (!readable && GetTickCount() - start < 5000) PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_TRUE(readable);
    // The callback removes its own source when it fires. Only a watch that never fired is removed
    // here, so it cannot later write through a pointer to this finished frame.
    if (!readable) g_source_remove(watch);
    close(fds[0]);
    close(fds[1]);
}

// A post by the queue's own thread writes no wake-up: from a GLib source the pump iterates, and
// from one a plain GLib loop runs, the message is still taken before anyone sleeps.
TEST(Messages, OwnThreadsPostFromAGLibSourceIsTakenAtOnce) {
    int posted = 0;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    Handler h = [&](HWND self, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg != kPosted) return DefWindowProcA(self, msg, w, l);
        ++posted;
        if (g_main_loop_is_running(loop)) g_main_loop_quit(loop);
        return 0;
    };
    HWND hwnd = makeWindow(&h);
    const auto postFromIdle = [&] {
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer target) -> gboolean {
                PostMessageA(static_cast<HWND>(target), kPosted, 0, 0);
                return G_SOURCE_REMOVE;
            }, hwnd, nullptr);
    };
    postFromIdle();
    DWORD start = GetTickCount();
    // With no handles, input is reported as WAIT_OBJECT_0 + 0. It must come well before the 5000
    // ms timeout, from the idle's own post.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
    EXPECT_LT(GetTickCount() - start, 2000u);
    MSG msg;
    // The wait reports the message without removing it, so it is taken and dispatched here.
    // Because the loop is not running yet, the handler does not call quit.
    ASSERT_TRUE(PeekMessageA(&msg, hwnd, kPosted, kPosted, PM_REMOVE));
    DispatchMessageA(&msg);
    postFromIdle();
    // Quits the loop after 5000 ms, so a lost wake-up fails the time check instead of hanging. It
    // is removed once the loop returns.
    const guint guard = g_timeout_add(5000, [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
    }, loop);
    start = GetTickCount();
    g_main_loop_run(loop);
    EXPECT_LT(GetTickCount() - start, 2000u);
    g_source_remove(guard);
    EXPECT_EQ(posted, 2);
    g_main_loop_unref(loop);
    DestroyWindow(hwnd);
}

}  // namespace
