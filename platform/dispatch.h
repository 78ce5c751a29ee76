// The hand-over of calls from worker threads to the main (GUI) thread.
//
// A worker thread posts a call with DispatchSynchronize and waits until the main thread
// has run it. The main thread runs pending calls whenever it handles its messages: the
// GUI event loop drains them (platform/gui installs the hooks for Qt), and every wait on
// the main thread runs them through DispatchProcessOne. Without a GUI, pending calls run
// only in DispatchProcessOne / DispatchRunOne.
#pragma once

#include <atomic>
#include <functional>

// The main thread is the thread that started the program, unless DispatchSetMainThread
// names another one.
void DispatchSetMainThread();
bool DispatchIsMainThread();

// Runs fn on the main thread and waits for it. On the main thread itself fn runs at once.
// While fn has not started, the wait ends when *cancel becomes true (checked at least
// every few milliseconds); the call is then withdrawn and the result is False. Once fn
// has started the wait lasts until it has returned. True when fn ran.
bool DispatchSynchronize(const std::function<void()>& fn, const std::atomic<bool>* cancel = nullptr);

// Main thread: runs the oldest pending call; False when none was pending.
bool DispatchRunOne();
// Readable (for poll) while calls are pending.
int DispatchWaitFd();

// Handles one pending message of the main thread: a pending call, or else one round of
// the GUI's event processing (through the message hook). False when there was nothing to
// do. A request to quit the GUI's loop stays pending.
bool DispatchProcessOne();

// Hooks of the GUI layer. The wake hook is called (on the posting thread) after a call
// was posted, so that the GUI loop drains the queue; the message hook handles pending
// GUI events once and tells whether there were any. Empty functions remove the hooks.
void DispatchSetWakeHook(std::function<void()> wake);
void DispatchSetMessageHook(std::function<bool()> processMessages);
// True while a message hook is installed (a GUI event loop exists).
bool DispatchHasMessageHook();
