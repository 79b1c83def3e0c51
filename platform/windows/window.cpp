/*
 * Emulates Win32 window management in-process: classes, window handles, parent and owner links,
 * geometry, visibility, window longs, text, focus and capture, update regions and cursor position.
 * A single Registry, guarded by registryLock(), maps handles to Window objects and names to atoms.
 * Paint state lives on each Window but is guarded by its ThreadQueue's lock, and the queue's
 * paintPending list feeds findPaint. Operations that send messages copy what they need under the
 * registry lock and release it before calling window procedures, presenters or extension
 * destructors, because callWindow and most helpers take the same non-recursive lock. Show,
 * position and destroy work goes through onOwner, and an optional Presenter is told of shows,
 * moves, invalidations and destruction.
 */
#include "windows/internal.h"
#include "win32/ascii_text.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <unistd.h>

namespace windows::detail {
namespace {

// All global window-manager state. Only touch it while holding registryLock().
struct Registry {
    std::map<HWND, std::shared_ptr<Window>> windows;  // handles only grow: this is creation order
    std::vector<std::shared_ptr<WindowClass>> classes;
    std::map<std::string, ATOM> atoms;  // class names and registered messages share one table
    // Handles step by 4 from here, so WindowFromPoint can walk the map in reverse to visit the
    // newest top-level window first.
    std::uintptr_t nextHandle = 0x10000;
    // Atoms are handed out from 0xC000 through 0xFFFF, which allows 0x4000 = 16384 distinct names
    // before atomLocked starts returning 0.
    unsigned nextAtom = 0xC000;
};

// Allocated once and never freed, so calls made while other static objects are being torn down
// still find a live registry.
Registry& reg() {
    static auto* r = new Registry;
    return *r;
}

// Every name comparison and atom key in this file goes through this, so registration and lookup
// agree on the form of a name.
std::string folded(const char* s) { return win32::asciiLowered(s); }

// A pointer value below 0x10000 is an integer atom passed in place of a string, as MAKEINTATOM
// produces. For example, (LPCSTR)0xC001 means atom 0xC001 and is never dereferenced.
bool isIntAtom(LPCSTR name) { return reinterpret_cast<std::uintptr_t>(name) < 0x10000; }

// Caller holds the registry lock. Returns the existing atom for a name, ignoring case, or
// allocates the next one. Because classes and messages share the table, a class "Foo" and a
// message "foo" get the same value.
ATOM atomLocked(const char* name) {
    auto key = folded(name);
    auto& atoms = reg().atoms;
    auto it = atoms.find(key);
    if (it != atoms.end()) return it->second;
    // Range used up: 0 signals failure, which RegisterClassExA reports as ERROR_NOT_ENOUGH_MEMORY.
    if (reg().nextAtom > 0xFFFF) return 0;
    ATOM atom = static_cast<ATOM>(reg().nextAtom++);
    atoms.emplace(key, atom);
    return atom;
}

// The instance's own class first, then a global one, then any of that name.
std::shared_ptr<WindowClass> classLocked(LPCSTR name, HINSTANCE instance, bool exactOnly) {
    // A null name matches nothing. An integer atom is matched by atom, and a string by its folded
    // form.
    if (!name) return nullptr;
    auto same = [&](const WindowClass& c) {
        if (isIntAtom(name)) return c.atom == static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
        return folded(c.name.c_str()) == folded(name);
    };
    std::shared_ptr<WindowClass> global, any;
    for (auto& c : reg().classes) {
        if (!same(*c)) continue;
        // An exact instance match wins at once, even if a global class of that name was seen
        // earlier in the list.
        if (c->instance == instance) return c;
        if ((c->style & CS_GLOBALCLASS) && !global) global = c;
        if (!any) any = c;
    }
    // Used by RegisterClassExA for its duplicate check: a same-named non-global class of another
    // instance does not block registration, but a global one does.
    if (exactOnly) return global;
    // Ordinary lookups fall back to any same-named class, so CreateWindowExA with a different
    // HINSTANCE still finds it.
    return global ? global : any;
}

// Screen origin of a window, whose rect is relative to its parent. For example, a child at (5,5)
// inside a top-level window at (100,50) yields (105,55). The walk stops at the first parent handle
// that is no longer registered. Caller holds the registry lock.
POINT originLocked(const Window& w) {
    POINT p{w.rect.left, w.rect.top};
    for (auto parent = findLocked(w.parent); parent; parent = findLocked(parent->parent)) {
        p.x += parent->rect.left;
        p.y += parent->rect.top;
    }
    return p;
}

LONG width(const RECT& r) { return r.right - r.left; }
LONG height(const RECT& r) { return r.bottom - r.top; }

// Optional hook from setCursorSource. When it is unset or returns false, the last stored position
// is used.
std::atomic<CursorSource> cursorSource{nullptr};
// Packs x into the high 32 bits and y into the low 32, so a point is read or written in one atomic
// step without tearing.
std::atomic<std::uint64_t> lastCursor{0};

void storeCursor(POINT p) {
    // Going through uint32 keeps negative coordinates: x = -1 is stored as 0xFFFFFFFF and restored
    // by lastCursorPosition.
    lastCursor.store((static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.x)) << 32) |
                     static_cast<std::uint32_t>(p.y));
}

// Hook used by DefWindowProcA for WM_PAINT when set.
std::atomic<DefaultPaint> defaultPaint{nullptr};

// Handle lookup for public entry points, which also sets ERROR_INVALID_WINDOW_HANDLE on a miss.
std::shared_ptr<Window> liveWindow(HWND hwnd) {
    auto w = findWindow(hwnd);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// Runs destructors only for slots with both a value and a destroy function. Callers move the map
// out of the Window first so this runs without the registry lock.
void freeExtensions(std::map<int, Extension>& extensions) {
    for (auto& [slot, e] : extensions)
        if (e.value && e.destroy) e.destroy(e.value);
    extensions.clear();
}

// Defaults created to true. Only CreateWindowExA's failed-WM_NCCREATE path passes false.
void destroyOnOwner(const std::shared_ptr<Window>& w, bool created = true);

// Children are snapshotted under the lock and destroyed after it is released. Destroying a child
// erases it from w->children, which would break the loop, and the child's messages take the
// registry lock again.
void destroyChildren(const std::shared_ptr<Window>& w) {
    std::vector<std::shared_ptr<Window>> children;
    {
        std::lock_guard lock(registryLock());
        for (HWND c : w->children)
            if (auto cw = findLocked(c)) children.push_back(cw);
    }
    for (auto& c : children) onOwner(c, [c] {
            destroyOnOwner(c);
            return LRESULT{0};
        });
}

// A window whose WM_NCCREATE failed was never created: it only hears WM_NCDESTROY.
void destroyOnOwner(const std::shared_ptr<Window>& w, bool created) {
    // Each call takes and drops the registry lock several times so that window procedures and
    // presenters can call back into this file between steps.
    HWND hwnd = w->handle;
    std::vector<std::shared_ptr<Window>> owned;
    {
        std::lock_guard lock(registryLock());
        // The destroying flag makes re-entry a no-op. This covers DestroyWindow called from the
        // window's own WM_DESTROY handler, or an owned window reached from two places.
        if (w->destroying) return;
        w->destroying = true;
        // Owned windows are not in children, so the whole registry is scanned for them. They are
        // destroyed before this window receives WM_DESTROY.
        for (auto& [h, other] : reg().windows)
            if (other->owner == hwnd) owned.push_back(other);
    }
    for (auto& o : owned) onOwner(o, [o] {
            destroyOnOwner(o);
            return LRESULT{0};
        });
    // Focus and capture are cleared before WM_DESTROY so GetFocus and GetCapture no longer name a
    // window that is being destroyed.
    ThreadQueue& q = *w->queue;
    if (q.capture == hwnd) q.capture = nullptr;
    if (q.focus == hwnd) q.focus = nullptr;

    // The order is this window's WM_DESTROY, then each child's full destruction, then this
    // window's WM_NCDESTROY. A parent therefore hears WM_NCDESTROY after all of its children do.
    if (created) callWindow(hwnd, WM_DESTROY, 0, 0);
    destroyChildren(w);
    callWindow(hwnd, WM_NCDESTROY, 0, 0);

    // The presenter is cleared under the lock, so show, move and invalidate calls made from now on
    // no longer reach it.
    Presenter* presenter;
    {
        std::lock_guard lock(registryLock());
        presenter = w->presenter;
        w->presenter = nullptr;
    }
    // Told while the handle still answers, so that it can look at the window one last time.
    if (presenter) presenter->destroyed(hwnd);
    // After this block the handle is gone from the registry and IsWindow reports FALSE. The
    // liveWindows decrement is what lets UnregisterClassA succeed later.
    std::map<int, Extension> extensions;
    {
        std::lock_guard lock(registryLock());
        reg().windows.erase(hwnd);
        if (auto parent = findLocked(w->parent)) std::erase(parent->children, hwnd);
        w->cls->liveWindows--;
        extensions.swap(w->extensions);
    }
    killTimers(q, hwnd);
    forgetPaint(q, *w);
    {
        std::lock_guard lock(q.lock);
        // Messages already posted to this handle are dropped so none is delivered to a dead
        // window.
        std::erase_if(q.posted, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
    }
    cancelSends(q, hwnd);
    // Extension destructors run last, with no lock held.
    freeExtensions(extensions);
}

// Invalidates the whole client area with erase, then recurses into every descendant. Children are
// copied under the lock because InvalidateRect takes that lock itself.
void invalidateTree(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
    std::vector<HWND> children;
    {
        std::lock_guard lock(registryLock());
        if (auto w = findLocked(hwnd)) children = w->children;
    }
    for (HWND c : children) invalidateTree(c);
}

// Changes visibility on the window's own thread; WM_SHOWWINDOW is the caller's business.
void setVisible(const std::shared_ptr<Window>& w, bool visible) {
    // Hidden windows keep pending paints that findPaint skips. Showing a window therefore
    // invalidates its subtree so that it repaints in full.
    Presenter* presenter;
    {
        std::lock_guard lock(registryLock());
        if (visible)
            w->style |= WS_VISIBLE;
        else
            w->style &= ~WS_VISIBLE;
        presenter = w->presenter;
    }
    if (presenter) presenter->shown(w->handle, visible);
    if (visible) invalidateTree(w->handle);
}

// Any cmd other than SW_HIDE shows the window, and the return value is the previous visibility.
// WM_SHOWWINDOW is sent only on a change, and before the style bit flips, so the handler still
// sees the old state.
LRESULT showOnOwner(const std::shared_ptr<Window>& w, int cmd) {
    bool show = cmd != SW_HIDE;
    bool was;
    {
        std::lock_guard lock(registryLock());
        was = (w->style & WS_VISIBLE) != 0;
    }
    if (was == show) return was;
    callWindow(w->handle, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    setVisible(w, show);
    return was;
}

// SWP_NOMOVE and SWP_NOSIZE are filled with current values so WM_WINDOWPOSCHANGING sees real
// geometry. Edits the procedure makes to wp are applied afterwards. Example: rect {10,10,110,60},
// SWP_NOMOVE, cx=200, cy=50 gives moved false and sized true, the new rect {10,10,210,60},
// SWP_NOCLIENTMOVE added, and only WM_SIZE from DefWindowProcA.
LRESULT positionOnOwner(const std::shared_ptr<Window>& w, HWND after, int x, int y, int cx, int cy, UINT flags) {
    HWND hwnd = w->handle;
    WINDOWPOS wp{hwnd, after, x, y, cx, cy, flags};
    {
        std::lock_guard lock(registryLock());
        if (flags & SWP_NOMOVE) {
            wp.x = w->rect.left;
            wp.y = w->rect.top;
        }
        if (flags & SWP_NOSIZE) {
            wp.cx = width(w->rect);
            wp.cy = height(w->rect);
        }
    }
    callWindow(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    bool moved, sized;
    RECT onScreen;
    Presenter* presenter;
    {
        std::lock_guard lock(registryLock());
        RECT& r = w->rect;
        // Only the stored rect is clamped to non-negative sizes. wp.cx and wp.cy reach
        // WM_WINDOWPOSCHANGED as given.
        int newCx = std::max(0, wp.cx), newCy = std::max(0, wp.cy);
        moved = wp.x != r.left || wp.y != r.top;
        sized = newCx != width(r) || newCy != height(r);
        r = RECT{wp.x, wp.y, wp.x + newCx, wp.y + newCy};
        POINT o = originLocked(*w);
        // The presenter gets screen coordinates, so the ancestor offsets are added here.
        onScreen = RECT{o.x, o.y, o.x + newCx, o.y + newCy};
        presenter = w->presenter;
    }
    // These flags change visibility directly, without WM_SHOWWINDOW, and before
    // WM_WINDOWPOSCHANGED is sent.
    if (flags & SWP_SHOWWINDOW) setVisible(w, true);
    if (flags & SWP_HIDEWINDOW) setVisible(w, false);
    // These flags tell DefWindowProcA's WM_WINDOWPOSCHANGED handler to send only the WM_SIZE or
    // WM_MOVE that actually applies.
    wp.flags |= (moved ? 0 : SWP_NOCLIENTMOVE) | (sized ? 0 : SWP_NOCLIENTSIZE);
    callWindow(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    if ((moved || sized) && presenter) presenter->moved(hwnd, onScreen);
    // Only a size change invalidates. A pure move keeps the existing update area.
    if (sized && !(flags & SWP_NOREDRAW)) InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

// Reads or writes one of the window's longs; nullopt-like failure is reported through ok.
LONG_PTR windowLong(HWND hwnd, int index, const LONG_PTR* value, bool* ok) {
    // The whole read or write happens under the registry lock. A GWL_WNDPROC change takes effect
    // on the next callWindow, which reads proc under the same lock.
    std::lock_guard lock(registryLock());
    auto w = findLocked(hwnd);
    *ok = false;
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR* field = nullptr;
    LONG_PTR scratch;
    switch (index) {
        case GWL_WNDPROC: {
            LONG_PTR old = reinterpret_cast<LONG_PTR>(w->proc);
            if (value) w->proc = reinterpret_cast<WNDPROC>(*value);
            *ok = true;
            return old;
        }
        case GWL_HINSTANCE: {
            LONG_PTR old = reinterpret_cast<LONG_PTR>(w->instance);
            if (value) w->instance = reinterpret_cast<HINSTANCE>(*value);
            *ok = true;
            return old;
        }
        case GWL_HWNDPARENT: {
            // For a child window the parent is returned and writes are ignored. Otherwise the
            // owner is read or replaced, without touching any children list.
            HWND& h = (w->style & WS_CHILD) ? w->parent : w->owner;
            LONG_PTR old = reinterpret_cast<LONG_PTR>(h);
            if (value && !(w->style & WS_CHILD)) h = reinterpret_cast<HWND>(*value);
            *ok = true;
            return old;
        }
        case GWL_STYLE:
        case GWL_EXSTYLE: {
            DWORD& s = index == GWL_STYLE ? w->style : w->exStyle;
            // The value goes through LONG, so a style with its top bit set comes back negative in
            // a 64-bit LONG_PTR.
            LONG_PTR old = static_cast<LONG>(s);
            if (value) s = static_cast<DWORD>(*value);
            *ok = true;
            return old;
        }
        case GWL_USERDATA:
            field = &w->userData;
            break;
        case GWL_ID:
            field = &w->id;
            break;
        default:
            // Extra storage is indexed in 4-byte units, one LONG_PTR per unit. For example,
            // cbWndExtra 10 gives (10+3)/4 = 3 slots, so indices 0, 4 and 8 are valid and 2 or 12
            // fail.
            if (index < 0 || index % 4 != 0 || static_cast<std::size_t>(index / 4) >= w->extra.size()) {
                SetLastError(ERROR_INVALID_INDEX);
                return 0;
            }
            field = &w->extra[static_cast<std::size_t>(index / 4)];
    }
    // The old value is kept so that every index returns what was there before the write.
    scratch = *field;
    if (value) *field = *value;
    *ok = true;
    return scratch;
}

}  // namespace

// Guards the registry and the Window fields touched here (rect, style, links, text, presenter,
// extensions), but not paint state, which is under the queue lock. Allocated once and never freed,
// like reg().
std::mutex& registryLock() {
    static auto* m = new std::mutex;
    return *m;
}

// Caller holds registryLock(). A null handle short-circuits to nullptr.
std::shared_ptr<Window> findLocked(HWND hwnd) {
    if (!hwnd) return nullptr;
    auto& windows = reg().windows;
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : it->second;
}

std::shared_ptr<Window> findWindow(HWND hwnd) {
    std::lock_guard lock(registryLock());
    return findLocked(hwnd);
}

// The procedure is copied under the lock and called without it, so it can re-enter this file. An
// unknown handle yields 0 without setting an error, and a null procedure falls through to
// DefWindowProcA.
LRESULT callWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc;
    {
        std::lock_guard lock(registryLock());
        auto w = findLocked(hwnd);
        if (!w) return 0;
        proc = w->proc;
    }
    return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Visible only if the window and every registered ancestor have WS_VISIBLE. A parent handle that
// is no longer registered ends the walk as visible.
bool windowVisible(HWND hwnd) {
    std::lock_guard lock(registryLock());
    auto w = findLocked(hwnd);
    if (!w) return false;
    for (; w; w = findLocked(w->parent))
        if (!(w->style & WS_VISIBLE)) return false;
    return true;
}

// Pending handles are copied under the queue lock, and visibility is then checked under the
// registry lock, so the two locks are never held together. The first match in invalidation order
// wins, and invisible windows stay pending.
bool findPaint(ThreadQueue& q, const Filter& filter, HWND* out) {
    std::vector<HWND> pending;
    {
        std::lock_guard lock(q.lock);
        pending = q.paintPending;
    }
    for (HWND h : pending) {
        if (filter.matches(h, WM_PAINT) && windowVisible(h)) {
            *out = h;
            return true;
        }
    }
    return false;
}

// Clears all of a window's paint state and removes it from paintPending. This is done under the
// queue lock because InvalidateRect and ValidateRect change the same fields under it.
void forgetPaint(ThreadQueue& q, Window& w) {
    std::lock_guard lock(q.lock);
    w.invalid = false;
    w.erase = false;
    w.update = RECT{};
    std::erase(q.paintPending, w.handle);
}

// WM_MOUSEWHEEL carries screen coordinates already, while the other mouse messages in this range
// are client-relative and get the window origin added. Example: WM_LBUTTONDOWN at (3,4) in a
// window whose origin is (100,200) stores (103,204).
void noteInput(HWND hwnd, UINT msg, LPARAM lParam) {
    if (msg == WM_MOUSEWHEEL) {
        storeCursor(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return;
    }
    if (msg < WM_MOUSEMOVE || msg > WM_MBUTTONUP) return;
    std::lock_guard lock(registryLock());
    auto w = findLocked(hwnd);
    if (!w) return;
    POINT o = originLocked(*w);
    storeCursor(POINT{o.x + GET_X_LPARAM(lParam), o.y + GET_Y_LPARAM(lParam)});
}

POINT lastCursorPosition() {
    std::uint64_t v = lastCursor.load();
    return POINT{static_cast<LONG>(static_cast<std::uint32_t>(v >> 32)), static_cast<LONG>(static_cast<std::uint32_t>(v))};
}

// The source fills p and returns true to be used. Otherwise the last point from noteInput or
// SetCursorPos is returned.
POINT cursorPosition() {
    POINT p{};
    if (auto source = cursorSource.load(); source && source(&p)) return p;
    return lastCursorPosition();
}

// Removes every window belonging to the queue without sending any message or telling presenters.
// Parent children lists and class counts are still kept consistent, and extensions are freed after
// the lock is dropped.
void dropWindows(const ThreadQueue* queue) {
    std::vector<std::map<int, Extension>> extensions;
    {
        std::lock_guard lock(registryLock());
        auto& windows = reg().windows;
        for (auto it = windows.begin(); it != windows.end();) {
            auto& w = it->second;
            if (w->queue.get() != queue) {
                ++it;
                continue;
            }
            if (auto parent = findLocked(w->parent)) std::erase(parent->children, w->handle);
            w->cls->liveWindows--;
            extensions.push_back(std::move(w->extensions));
            it = windows.erase(it);
        }
    }
    for (auto& e : extensions) freeExtensions(e);
}

}  // namespace windows::detail

using namespace windows::detail;

// Rejects a missing, integer-atom or empty name and negative extra sizes. A name seen before,
// including a registered message name, reuses its atom. The menu name is not kept.
ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc || !wc->lpszClassName || isIntAtom(wc->lpszClassName) || !*wc->lpszClassName || wc->cbWndExtra < 0 ||
        wc->cbClsExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(registryLock());
    if (auto existing = classLocked(wc->lpszClassName, wc->hInstance, true)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_shared<WindowClass>();
    c->name = wc->lpszClassName;
    c->atom = atomLocked(wc->lpszClassName);
    if (!c->atom) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->clsExtra = wc->cbClsExtra;
    c->wndExtra = wc->cbWndExtra;
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->smallIcon = wc->hIconSm;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    reg().classes.push_back(c);
    return c->atom;
}

// Widens to WNDCLASSEXA with no small icon and reuses the Ex path.
ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style,   wc->lpfnWndProc,   wc->cbClsExtra,   wc->cbWndExtra,
                   wc->hInstance,       wc->hIcon,   wc->hCursor,       wc->hbrBackground, wc->lpszMenuName,
                   wc->lpszClassName,   nullptr};
    return RegisterClassExA(&ex);
}

// Finds the class through classLocked's usual fallback order. It refuses while any window of the
// class is alive, and the atom stays in the table.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    std::lock_guard lock(registryLock());
    auto c = classLocked(className, instance, false);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (c->liveWindows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    std::erase(reg().classes, c);
    return TRUE;
}

// Returns the atom as the BOOL result. lpszClassName points into the class's own string, so it is
// only good while the class stays registered.
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, WNDCLASSEXA* out) {
    std::lock_guard lock(registryLock());
    auto c = classLocked(className, instance, false);
    if (!c || !out) {
        SetLastError(c ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *out = WNDCLASSEXA{sizeof(WNDCLASSEXA), c->style,        c->proc,       c->clsExtra, c->wndExtra,
                       c->instance,         c->icon,         c->cursor,     c->background, nullptr,
                       c->name.c_str(),     c->smallIcon};
    return c->atom;
}

// Yields a value from 0xC000 to 0xFFFF. The same name in any case returns the same value, shared
// with class names.
UINT RegisterWindowMessageA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(registryLock());
    return atomLocked(name);
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    // The creating thread's queue owns the new window. Its thread id later gates DestroyWindow.
    auto q = currentQueue();
    auto w = std::make_shared<Window>();
    {
        std::lock_guard lock(registryLock());
        w->cls = classLocked(className, instance, false);
        if (!w->cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // HWND_MESSAGE makes a message-only window with no parent, which WindowFromPoint skips.
        if (parent == HWND_MESSAGE) {
            w->messageOnly = true;
        } else if (parent) {
            auto p = findLocked(parent);
            if (!p) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            if (style & WS_CHILD) {
                w->parent = parent;
            } else {
                while (p->parent) p = findLocked(p->parent);
                w->owner = p->handle;
            }
        } else if (style & WS_CHILD) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        // CW_USEDEFAULT in x resets both x and y to 0. In width, it resets both width and height.
        if (x == CW_USEDEFAULT) x = y = 0;
        if (width == CW_USEDEFAULT) width = height = 0;
        width = std::max(0, width);
        height = std::max(0, height);
        w->handle = reinterpret_cast<HWND>(reg().nextHandle);
        reg().nextHandle += 4;
        w->threadId = q->threadId;
        w->queue = q;
        w->proc = w->cls->proc;
        w->rect = RECT{x, y, x + width, y + height};
        // The window starts hidden and is shown only after WM_CREATE succeeds, through showOnOwner
        // at the end.
        w->style = style & ~WS_VISIBLE;
        w->exStyle = exStyle;
        w->instance = instance;
        if (style & WS_CHILD) w->id = reinterpret_cast<LONG_PTR>(menu);
        // Extra bytes round up to 4-byte slots, for example 6 bytes gives 2 slots.
        w->extra.assign(static_cast<std::size_t>((w->cls->wndExtra + 3) / 4), 0);
        w->cls->liveWindows++;
        // Registered before any message is sent, so the handle is valid inside WM_NCCREATE and
        // WM_CREATE.
        reg().windows.emplace(w->handle, w);
        if (auto p = findLocked(w->parent)) p->children.push_back(w->handle);
    }
    HWND hwnd = w->handle;
    // The structure carries the defaulted and clamped geometry but the caller's original style,
    // including WS_VISIBLE.
    CREATESTRUCTA cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName,
                     className, exStyle};
    auto lp = reinterpret_cast<LPARAM>(&cs);
    // A zero from WM_NCCREATE tears the window down with only WM_NCDESTROY.
    if (!callWindow(hwnd, WM_NCCREATE, 0, lp)) {
        destroyOnOwner(w, false);
        return nullptr;
    }
    // Returning -1 from WM_CREATE gets the full destroy sequence, including WM_DESTROY.
    if (callWindow(hwnd, WM_CREATE, 0, lp) == -1) {
        destroyOnOwner(w);
        return nullptr;
    }
    // A create handler may have destroyed the window itself, so each later stage re-checks the
    // handle.
    if (!IsWindow(hwnd)) return nullptr;
    // MAKELPARAM keeps 16 bits of each value, so sizes above 65535 wrap in these messages.
    callWindow(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    callWindow(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
    if (style & WS_VISIBLE) showOnOwner(w, SW_SHOW);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    auto w = liveWindow(hwnd);
    if (!w) return FALSE;
    // Only the creating thread may destroy the window.
    if (w->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    destroyOnOwner(w);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return findWindow(hwnd) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hwnd) { return windowVisible(hwnd) ? TRUE : FALSE; }

BOOL IsWindowEnabled(HWND hwnd) {
    std::lock_guard lock(registryLock());
    auto w = findLocked(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// Returns the previous disabled state. The style is changed before WM_ENABLE, which is sent only
// when the state actually changes.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    auto w = liveWindow(hwnd);
    if (!w) return FALSE;
    bool wasDisabled;
    {
        std::lock_guard lock(registryLock());
        wasDisabled = (w->style & WS_DISABLED) != 0;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
    }
    if (wasDisabled == !enable) return wasDisabled;
    SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

HWND GetParent(HWND hwnd) {
    std::lock_guard lock(registryLock());
    auto w = findLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // A child reports its parent, and any other window reports its owner.
    return w->parent ? w->parent : w->owner;
}

// Walking up from the new parent rejects making a window a child of itself or of its own
// descendant. For example, if A contains B, SetParent(A, B) meets A and fails. Style and rect are
// left as they are.
HWND SetParent(HWND hwnd, HWND parent) {
    std::lock_guard lock(registryLock());
    auto w = findLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::shared_ptr<Window> p;
    if (parent && parent != HWND_MESSAGE) {
        p = findLocked(parent);
        for (auto a = p; a; a = findLocked(a->parent))
            if (a == w) p = nullptr;
        if (!p) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    HWND old = w->parent;
    if (auto o = findLocked(old)) std::erase(o->children, hwnd);
    w->parent = p ? parent : nullptr;
    // HWND_MESSAGE detaches the window and marks it message-only. A null parent detaches it and
    // clears that mark.
    w->messageOnly = parent == HWND_MESSAGE;
    if (p) p->children.push_back(hwnd);
    return old;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    auto w = liveWindow(hwnd);
    if (!w) return 0;
    if (processId) *processId = static_cast<DWORD>(getpid());
    return w->threadId;
}

// ok is discarded here. A failure shows up only as 0 plus the last error.
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    bool ok;
    return windowLong(hwnd, index, nullptr, &ok);
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    bool ok;
    return windowLong(hwnd, index, &value, &ok);
}

// The 32-bit forms share the pointer-sized path and return LONG_PTR.
LONG_PTR GetWindowLongA(HWND hwnd, int index) { return GetWindowLongPtrA(hwnd, index); }
LONG_PTR SetWindowLongA(HWND hwnd, int index, LONG_PTR value) { return SetWindowLongPtrA(hwnd, index, value); }

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// Covers only the messages below, and every other message returns 0. WM_PAINT without a hook
// validates the whole window so that the paint does not come back. WM_CLOSE destroys the window.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            if (cs && cs->lpszName) {
                std::lock_guard lock(registryLock());
                if (auto w = findLocked(hwnd)) w->text = cs->lpszName;
            }
            return TRUE;
        }
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_ERASEBKGND:
            return 0;
        case WM_PAINT:
            if (auto paint = defaultPaint.load())
                paint(hwnd);
            else
                ValidateRect(hwnd, nullptr);
            return 0;
        case WM_SETTEXT: {
            std::lock_guard lock(registryLock());
            auto w = findLocked(hwnd);
            if (!w) return FALSE;
            auto* text = reinterpret_cast<const char*>(lParam);
            w->text = text ? text : "";
            return TRUE;
        }
        case WM_GETTEXT: {
            auto* buffer = reinterpret_cast<char*>(lParam);
            if (!buffer || wParam == 0) return 0;
            std::lock_guard lock(registryLock());
            auto w = findLocked(hwnd);
            // Copies at most wParam-1 bytes and always terminates. For example, text "Hello" with
            // wParam 4 gives "Hel" and returns 3.
            std::size_t n = w ? std::min<std::size_t>(w->text.size(), wParam - 1) : 0;
            if (n) std::memcpy(buffer, w->text.data(), n);
            buffer[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH: {
            std::lock_guard lock(registryLock());
            auto w = findLocked(hwnd);
            return w ? static_cast<LRESULT>(w->text.size()) : 0;
        }
        case WM_NCHITTEST:
            return HTCLIENT;
        case WM_MOUSEACTIVATE:
            return MA_ACTIVATE;
        case WM_WINDOWPOSCHANGED: {
            auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
            if (!wp) return 0;
            // Turns a position change into WM_SIZE and WM_MOVE, skipping whichever the NOCLIENT
            // flags rule out.
            if (!(wp->flags & SWP_NOCLIENTSIZE)) SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(wp->cx, wp->cy));
            if (!(wp->flags & SWP_NOCLIENTMOVE)) SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(wp->x, wp->y));
            return 0;
        }
        default:
            return 0;
    }
}

// There is no non-client area here, so the client rect is the full window size.
BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    std::lock_guard lock(registryLock());
    auto w = findLocked(hwnd);
    if (!w || !rect) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = RECT{0, 0, width(w->rect), height(w->rect)};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    std::lock_guard lock(registryLock());
    auto w = findLocked(hwnd);
    if (!w || !rect) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    POINT o = originLocked(*w);
    *rect = RECT{o.x, o.y, o.x + width(w->rect), o.y + height(w->rect)};
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    auto w = liveWindow(hwnd);
    if (!w) return FALSE;
    // The window is positioned through onOwner, and a nonzero result becomes TRUE.
    return onOwner(w, [=] { return positionOnOwner(w, insertAfter, x, y, cx, cy, flags); }) ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    // A null insertAfter is harmless because SWP_NOZORDER is always set.
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND hwnd, int cmd) {
    auto w = liveWindow(hwnd);
    if (!w) return FALSE;
    // As in Win32, the result is the previous visibility, not success.
    return onOwner(w, [=] { return showOnOwner(w, cmd); }) ? TRUE : FALSE;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Goes through WM_SETTEXT so a replaced procedure sees the change. With the default procedure,
    // null text becomes empty.
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // Pre-terminated, so a procedure that ignores WM_GETTEXT still leaves an empty string.
    buffer[0] = '\0';
    auto copied = SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer));
    return static_cast<int>(copied);
}

HWND SetFocus(HWND hwnd) {
    auto q = currentQueue();
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Focus is kept per queue, and a stale handle counts as no focus. The new focus is stored
    // before the messages go out, so both handlers see it.
    HWND previous = IsWindow(q->focus) ? q->focus : nullptr;
    if (previous == hwnd) return previous;
    q->focus = hwnd;
    if (previous) SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd) SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus() {
    auto q = currentQueue();
    return IsWindow(q->focus) ? q->focus : nullptr;
}

BOOL InvalidateRect(HWND hwnd, LPCRECT rect, BOOL erase) {
    // A null handle is accepted as a no-op.
    if (!hwnd) return TRUE;
    auto w = liveWindow(hwnd);
    if (!w) return FALSE;
    RECT client;
    GetClientRect(hwnd, &client);
    RECT area = client;
    // The rect is clipped to the client area, and an empty result does nothing.
    if (rect && !IntersectRect(&area, rect, &client)) return TRUE;
    if (IsRectEmpty(&area)) return TRUE;
    ThreadQueue& q = *w->queue;
    {
        std::lock_guard lock(q.lock);
        // The update area stays one rectangle: {0,0,10,10} followed by {20,20,30,30} gives
        // {0,0,30,30}. Only the first invalidation queues the handle, so it appears once in
        // paintPending. The erase flag stays set until the paint state is forgotten.
        if (w->invalid) {
            UnionRect(&w->update, &w->update, &area);
        } else {
            w->update = area;
            w->invalid = true;
            q.paintPending.push_back(hwnd);
        }
        if (erase) w->erase = true;
    }
    q.wake();
    windows::Presenter* shownBy;
    {
        std::lock_guard lock(registryLock());
        shownBy = w->presenter;
    }
    if (!shownBy) return TRUE;
    // On another thread, the presenter is looked up again when the posted work runs, since it may
    // have changed or the window may be gone by then.
    if (w->threadId == GetCurrentThreadId()) {
        shownBy->invalidated(hwnd, area);
    } else {
        postWork(w->queue, hwnd, [hwnd, area] {
            if (auto* p = windows::presenter(hwnd)) p->invalidated(hwnd, area);
            return LRESULT{0};
        });
    }
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, LPCRECT rect) {
    auto w = liveWindow(hwnd);
    if (!w) return FALSE;
    ThreadQueue& q = *w->queue;
    bool all;
    {
        std::lock_guard lock(q.lock);
        if (!w->invalid) return TRUE;
        // The update area is kept as one rectangle: a part of it is validated only when what
        // remains is a rectangle again.
        RECT& u = w->update;
        // Example: update {0,0,100,50} with rect {0,0,30,60} spans the full height and covers the
        // left edge, leaving {30,0,100,50}. A rect in the middle changes nothing, and the window
        // stays pending after any partial trim.
        all = !rect ||
              (rect->left <= u.left && rect->top <= u.top && rect->right >= u.right && rect->bottom >= u.bottom);
        if (!all && rect->top <= u.top && rect->bottom >= u.bottom) {
            if (rect->left <= u.left && rect->right > u.left) u.left = rect->right;
            else if (rect->right >= u.right && rect->left < u.right) u.right = rect->left;
        } else if (!all && rect->left <= u.left && rect->right >= u.right) {
            if (rect->top <= u.top && rect->bottom > u.top) u.top = rect->bottom;
            else if (rect->bottom >= u.bottom && rect->top < u.bottom) u.bottom = rect->top;
        }
    }
    if (all) forgetPaint(q, *w);
    return TRUE;
}

// The erase argument is ignored. Returns whether a paint is pending.
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
    auto w = liveWindow(hwnd);
    if (!w) return FALSE;
    std::lock_guard lock(w->queue->lock);
    if (rect) *rect = w->invalid ? w->update : RECT{};
    return w->invalid ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
    auto w = liveWindow(hwnd);
    if (!w) return FALSE;
    bool invalid;
    {
        std::lock_guard lock(w->queue->lock);
        invalid = w->invalid;
    }
    // Sends WM_PAINT synchronously, without clearing anything. The procedure's painting, or
    // DefWindowProcA's ValidateRect, has to clear it.
    if (invalid && windowVisible(hwnd)) SendMessageA(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

HWND SetCapture(HWND hwnd) {
    auto q = currentQueue();
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // A stale handle counts as no capture. Setting the same window again sends no
    // WM_CAPTURECHANGED, and otherwise lParam names the new window.
    HWND previous = IsWindow(q->capture) ? q->capture : nullptr;
    q->capture = hwnd;
    if (previous && previous != hwnd)
        SendMessageA(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return previous;
}

BOOL ReleaseCapture() {
    auto q = currentQueue();
    HWND previous = IsWindow(q->capture) ? q->capture : nullptr;
    q->capture = nullptr;
    // lParam 0 tells the old capture window that nobody took over.
    if (previous) SendMessageA(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    auto q = currentQueue();
    return IsWindow(q->capture) ? q->capture : nullptr;
}

BOOL GetCursorPos(LPPOINT point) {
    if (!point) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *point = cursorPosition();
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    // Only updates the stored point. An installed cursor source still takes precedence in
    // GetCursorPos.
    storeCursor(POINT{x, y});
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    std::lock_guard lock(registryLock());
    auto w = findLocked(hwnd);
    if (!w || !point) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Subtracts the origin from every ancestor, since there is no non-client offset.
    POINT o = originLocked(*w);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    std::lock_guard lock(registryLock());
    auto w = findLocked(hwnd);
    if (!w || !point) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    POINT o = originLocked(*w);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

// There is no z-order: the newest visible top-level window containing the point wins, then the
// most recently added visible child at each level. Edges are half-open, so a window at x 0 and
// width 100 covers x 0 to 99.
HWND WindowFromPoint(POINT point) {
    std::lock_guard lock(registryLock());
    auto& windows = reg().windows;
    auto contains = [&](const Window& w) {
        POINT o = originLocked(w);
        return point.x >= o.x && point.x < o.x + width(w.rect) && point.y >= o.y && point.y < o.y + height(w.rect);
    };
    std::shared_ptr<Window> hit;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        auto& w = it->second;
        if (!w->parent && !w->messageOnly && (w->style & WS_VISIBLE) && contains(*w)) {
            hit = w;
            break;
        }
    }
    while (hit) {
        std::shared_ptr<Window> deeper;
        for (auto c = hit->children.rbegin(); c != hit->children.rend() && !deeper; ++c) {
            auto cw = findLocked(*c);
            if (cw && (cw->style & WS_VISIBLE) && contains(*cw)) deeper = cw;
        }
        if (!deeper) return hit->handle;
        hit = deeper;
    }
    return nullptr;
}

namespace windows {

// Replacing a presenter does not notify the old one.
void setPresenter(HWND hwnd, Presenter* p) {
    std::lock_guard lock(registryLock());
    if (auto w = findLocked(hwnd)) w->presenter = p;
}

Presenter* presenter(HWND hwnd) {
    std::lock_guard lock(registryLock());
    auto w = findLocked(hwnd);
    return w ? w->presenter : nullptr;
}

void* windowExtension(HWND hwnd, int slot) {
    std::lock_guard lock(registryLock());
    auto w = findLocked(hwnd);
    if (!w) return nullptr;
    auto it = w->extensions.find(slot);
    return it == w->extensions.end() ? nullptr : it->second.value;
}

void setWindowExtension(HWND hwnd, int slot, void* value, void (*destroy)(void*)) {
    // A value that cannot be kept (the window is gone) is freed at once, like a replaced one.
    Extension old{value, destroy};
    {
        std::lock_guard lock(registryLock());
        if (auto w = findLocked(hwnd)) {
            // Takes the slot's previous entry. An empty slot yields a default Extension.
            auto& e = w->extensions[slot];
            old = e;
            e = Extension{value, destroy};
        }
    }
    // A replaced value is destroyed unless the same pointer is set again. If the window is gone,
    // old still holds the new value and is destroyed here.
    if (old.value && old.destroy && (old.value != value || !IsWindow(hwnd))) old.destroy(old.value);
}

void setCursorSource(CursorSource source) { cursorSource.store(source); }

// Reads the update area and erase flag and clears the paint state in one call. When nothing is
// pending, area is zeroed and false is returned.
bool takeUpdateRect(HWND hwnd, RECT* area, bool* erase) {
    auto w = findWindow(hwnd);
    if (!w) return false;
    ThreadQueue& q = *w->queue;
    {
        std::lock_guard lock(q.lock);
        if (area) *area = w->invalid ? w->update : RECT{};
        if (erase) *erase = w->invalid && w->erase;
        if (!w->invalid) return false;
    }
    forgetPaint(q, *w);
    return true;
}

void setDefaultPaint(DefaultPaint paint) { defaultPaint.store(paint); }

}  // namespace windows
