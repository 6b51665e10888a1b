#include "alarm.h"

#include <sys/time.h>

#include <csignal>

void SetAlarm(double seconds, AlarmHandler handler) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &action, nullptr);
    itimerval timer{};
    timer.it_value.tv_sec = long(seconds);
    timer.it_value.tv_usec = long((seconds - double(long(seconds))) * 1e6);
    setitimer(ITIMER_REAL, &timer, nullptr);
}

void StopAlarm() {
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
}
