-- Threads started, put to sleep, woken and killed
ThreadStart(waiter)
ThreadStart(func)
ThreadSleep(@0)
Frames(2)
Wake()
ThreadKill(@0)
ThreadWakeAll()
Frames(3)
