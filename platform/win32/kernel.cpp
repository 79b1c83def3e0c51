/*
 * Emulates Win32 handles, events and threads on top of standard C++ threads. A handle is the
 * pointer of a reference-counted KernelObject entered in a live set under handleLock.
 * referenceHandle checks that set and adds a reference that its caller later releases. Signal
 * state is read and changed under one kernel lock, and waiters sleep on one condition variable,
 * which notifyWaiters wakes after calling registered observers. A thread runs on a detached
 * std::thread that holds its own reference, waits while suspended, and on return or ExitThread
 * marks itself finished and drops that reference.
 */
#include "win32/kernel.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

namespace win32 {
namespace {

// One lock and one condition for every waitable object: waits here are few and short-lived,
// and a single lock makes waiting on several objects at once simple and race-free.
// These are never destroyed: a detached thread (one abandoned by TerminateThread, or one still
// ending) may signal or close handles while the process runs its exit-time destructors.
std::mutex& kernelLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::condition_variable& kernelCond() {
    static auto* c = new std::condition_variable;
    return *c;
}

std::mutex& handleLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::unordered_set<KernelObject*>& liveHandles() {
    static auto* s = new std::unordered_set<KernelObject*>;
    return *s;
}

std::mutex& observerLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<WaitObserver*>& observers() {
    static auto* v = new std::vector<WaitObserver*>;
    return *v;
}

// Counts forks; the handler below is the child hook of pthread_atfork, so it increments only in
// each new child process, and processGeneration reads it there.
std::atomic<unsigned> generation{0};

// Registered when the library loads, so that every fork() after that is counted.
[[maybe_unused]] const int generationCounted = pthread_atfork(nullptr, nullptr, [] { generation.fetch_add(1, std::memory_order_relaxed); });

// An auto-reset event loses its signal when a wait consumes it; a manual one stays signaled until
// ResetEvent. Both fields are read and written under the kernel lock.
class Event final : public KernelObject {
public:
    Event(bool manual, bool initial) : manual_(manual), signaled_(initial) {}
    bool isSignaled() const override { return signaled_; }
    void consume() override {
        if (!manual_) signaled_ = false;
    }
    bool waitable() const override { return true; }
    void set(bool on) { signaled_ = on; }

private:
    bool manual_;
    bool signaled_;
};

// start, param and id are set before the thread is launched; finished, abandoned, suspended and
// exitCode change under the kernel lock. A set finished flag is what makes waits on the thread
// succeed.
class Thread final : public KernelObject {
public:
    bool isSignaled() const override { return finished; }
    bool waitable() const override { return true; }

    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID param = nullptr;
    DWORD id = 0;
    bool finished = false;
    // Set by TerminateThread so that the thread's later real return cannot overwrite the exit code
    // already reported.
    bool abandoned = false;
    bool suspended = false;
    DWORD exitCode = STILL_ACTIVE;
};

// Shared by CreateThread and by GetCurrentThreadId for threads it did not create, so the two kinds
// of id never collide.
std::atomic<DWORD> nextThreadId{1000};
thread_local DWORD currentThreadId = 0;
// Null on threads not started by CreateThread; ExitThread relies on that.
thread_local Thread* currentThread = nullptr;

struct ExitThreadSignal {
    DWORD code;
};

// Records the code unless TerminateThread already did, wakes waiters, then drops the reference
// CreateThread added for the running thread. If every handle is already closed, that release
// deletes t.
void finishThread(Thread* t, DWORD code) {
    {
        std::lock_guard lock(kernelLock());
        if (!t->abandoned) t->exitCode = code;
        t->finished = true;
    }
    notifyWaiters();
    t->release();
}

void runThread(Thread* t) {
    currentThreadId = t->id;
    currentThread = t;
    {
        std::unique_lock lock(kernelLock());
        // A thread made with CREATE_SUSPENDED blocks here until ResumeThread clears the flag and
        // notifies.
        kernelCond().wait(lock, [t] { return !t->suspended; });
    }
    DWORD code = 0;
    try {
        code = t->start(t->param);
    } catch (const ExitThreadSignal& e) {
        code = e.code;
    }
    finishThread(t, code);
}

Event* asEvent(KernelObject* o) { return dynamic_cast<Event*>(o); }
Thread* asThread(KernelObject* o) { return dynamic_cast<Thread*>(o); }

}  // namespace

unsigned processGeneration() { return generation.load(std::memory_order_relaxed); }

void KernelObject::release() {
    // fetch_sub returns the old count, so 1 means this was the last reference; acq_rel makes other
    // holders' writes visible before the delete.
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// The handle is the object pointer itself; entering it in the live set is what lets
// referenceHandle and CloseHandle accept it.
HANDLE makeHandle(KernelObject* object) {
    std::lock_guard lock(handleLock());
    liveHandles().insert(object);
    return object;
}

KernelObject* referenceHandle(HANDLE handle) {
    std::lock_guard lock(handleLock());
    auto* o = static_cast<KernelObject*>(handle);
    // A pointer that is not live, whether closed or never made, is refused before use. addRef
    // happens under handleLock, so a concurrent CloseHandle cannot drop the last reference between
    // the check and the addRef.
    if (!handle || handle == INVALID_HANDLE_VALUE || !liveHandles().count(o)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    o->addRef();
    return o;
}

void notifyWaiters() {
    // Observers first: a waiter woken by this signal may rely on them having heard it. The lock
    // is held while calling, so that once removeWaitObserver returns no call is in flight.
    {
        std::lock_guard lock(observerLock());
        for (auto* o : observers()) o->signalled();
    }
    kernelCond().notify_all();
}

void addWaitObserver(WaitObserver* observer) {
    std::lock_guard lock(observerLock());
    observers().push_back(observer);
}

void removeWaitObserver(WaitObserver* observer) {
    std::lock_guard lock(observerLock());
    auto& v = observers();
    // Removes every copy of the pointer, so an observer added twice is fully gone.
    std::erase(v, observer);
}

namespace {
// With the kernel lock held.
DWORD pollLocked(const std::vector<KernelObject*>& objs, bool waitAll) {
    if (waitAll) {
        for (auto* o : objs)
            if (!o->isSignaled()) return WAIT_TIMEOUT;
        for (auto* o : objs) o->consume();
        return WAIT_OBJECT_0;
    }
    for (std::size_t i = 0; i < objs.size(); ++i) {
        if (objs[i]->isSignaled()) {
            objs[i]->consume();
            return WAIT_OBJECT_0 + static_cast<DWORD>(i);
        }
    }
    return WAIT_TIMEOUT;
}

// Holds a reference to each object for the length of a wait, so a CloseHandle meanwhile cannot
// free it. It stops at the first bad or unwaitable handle, and the destructor releases those
// already taken.
struct HandleRefs {
    std::vector<KernelObject*> objs;
    bool ok = true;
    HandleRefs(DWORD count, const HANDLE* handles) {
        for (DWORD i = 0; i < count; ++i) {
            KernelObject* o = referenceHandle(handles[i]);
            if (!o || !o->waitable()) {
                if (o) o->release();
                ok = false;
                SetLastError(ERROR_INVALID_HANDLE);
                return;
            }
            objs.push_back(o);
        }
    }
    ~HandleRefs() {
        for (auto* o : objs) o->release();
    }
};
}  // namespace

// One non-blocking check with the same consume rules as a wait.
DWORD pollHandles(DWORD count, const HANDLE* handles, BOOL waitAll) {
    HandleRefs refs(count, handles);
    if (!refs.ok) return WAIT_FAILED;
    std::lock_guard lock(kernelLock());
    return pollLocked(refs.objs, waitAll);
}

}  // namespace win32

using namespace win32;

BOOL CloseHandle(HANDLE handle) {
    KernelObject* o;
    {
        std::lock_guard lock(handleLock());
        o = static_cast<KernelObject*>(handle);
        // Erasing from the live set makes later lookups fail. The release outside the lock drops
        // only the handle's reference, so waiters or the running thread still holding one keep the
        // object alive.
        if (!handle || handle == INVALID_HANDLE_VALUE || !liveHandles().erase(o)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    o->release();
    return TRUE;
}

// This value is never entered in the live set, so referenceHandle and CloseHandle reject it.
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)); }

BOOL DuplicateHandle(HANDLE, HANDLE source, HANDLE, HANDLE* target, DWORD, BOOL, DWORD) {
    // Handles are shared objects here; a duplicate is the same object with one more reference,
    // released by the CloseHandle of the duplicate's holder.
    KernelObject* o = referenceHandle(source);
    if (!o || !target) {
        if (o) o->release();
        return FALSE;
    }
    *target = source;
    return TRUE;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
    return makeHandle(new Event(manualReset != FALSE, initialState != FALSE));
}

static BOOL setEventState(HANDLE event, bool on) {
    KernelObject* o = referenceHandle(event);
    Event* e = o ? asEvent(o) : nullptr;
    if (!e) {
        if (o) o->release();
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard lock(kernelLock());
        e->set(on);
    }
    // Only a set can satisfy a waiter; a reset has no one to wake.
    if (on) notifyWaiters();
    o->release();
    return TRUE;
}

BOOL SetEvent(HANDLE event) { return setEventState(event, true); }
BOOL ResetEvent(HANDLE event) { return setEventState(event, false); }

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags,
                    LPDWORD threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* t = new Thread;
    t->start = start;
    t->param = param;
    t->id = nextThreadId.fetch_add(1);
    // Suspension is a flag, not a count: ResumeThread reports 1 or 0.
    t->suspended = (flags & CREATE_SUSPENDED) != 0;
    // The object now has the handle's reference plus this one.
    t->addRef();  // the running thread's own reference
    HANDLE h = makeHandle(t);
    try {
        std::thread(runThread, t).detach();
    } catch (...) {
        // CloseHandle drops the handle's reference and release drops the thread's, freeing the
        // Thread.
        CloseHandle(h);
        t->release();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId) *threadId = t->id;
    return h;
}

DWORD ResumeThread(HANDLE thread) {
    KernelObject* o = referenceHandle(thread);
    Thread* t = o ? asThread(o) : nullptr;
    if (!t) {
        if (o) o->release();
        return static_cast<DWORD>(-1);
    }
    DWORD previous;
    {
        std::lock_guard lock(kernelLock());
        // A second ResumeThread returns 0.
        previous = t->suspended ? 1 : 0;
        t->suspended = false;
    }
    kernelCond().notify_all();
    o->release();
    return previous;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    KernelObject* o = referenceHandle(thread);
    Thread* t = o ? asThread(o) : nullptr;
    if (!t || !exitCode) {
        if (o) o->release();
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard lock(kernelLock());
        *exitCode = t->exitCode;
    }
    o->release();
    return TRUE;
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
    KernelObject* o = referenceHandle(thread);
    Thread* t = o ? asThread(o) : nullptr;
    if (!t) {
        if (o) o->release();
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard lock(kernelLock());
        // Waiters wake now while the real thread keeps running detached; finishThread later sees
        // abandoned and keeps this code. An already finished thread is left as it is, and the call
        // still succeeds.
        if (!t->finished) {
            t->abandoned = true;
            t->exitCode = exitCode;
            t->finished = true;
        }
    }
    notifyWaiters();
    o->release();
    return TRUE;
}

DWORD GetCurrentThreadId() {
    // Threads not made by CreateThread get an id on first call, from the same counter.
    if (currentThreadId == 0) currentThreadId = nextThreadId.fetch_add(1);
    return currentThreadId;
}

void ExitThread(DWORD exitCode) {
    // Unwinds to the thread's start; only threads made by CreateThread may call it.
    if (currentThread) throw ExitThreadSignal{exitCode};
    std::terminate();
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    HandleRefs refs(count, handles);
    if (!refs.ok) return WAIT_FAILED;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock lock(kernelLock());
    for (;;) {
        DWORD r = pollLocked(refs.objs, waitAll != FALSE);
        if (r != WAIT_TIMEOUT) return r;
        if (milliseconds == INFINITE) {
            // Any wakeup, spurious or for another object, just loops back to poll.
            kernelCond().wait(lock);
        } else if (kernelCond().wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last poll after the timeout, so a signal that arrives right at the deadline is
            // still taken.
            r = pollLocked(refs.objs, waitAll != FALSE);
            return r;
        }
    }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    // A single handle is waited on as a one-element any-of wait.
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}
