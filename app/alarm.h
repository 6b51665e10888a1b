// The process's one one-shot SIGALRM timer, shared by the job watch and the LAN keep-alive:
// whoever arms it last owns it.
#pragma once

using AlarmHandler = void (*)(int);

// Installs handler for SIGALRM and arms the timer once for seconds.
void SetAlarm(double seconds, AlarmHandler handler);
// Disarms the timer; the handler stays installed.
void StopAlarm();
