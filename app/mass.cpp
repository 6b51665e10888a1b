#include "mass.h"

#include "app_state.h"
#include "framework/hostlink.h"
#include "framework/pins.h"
#include "ports.h"
#include "records.h"
#include "remote_run.h"

int WaitSocket(int kind) {
    if (kind == 1) {
        SendCode(kMsgMassState, 1);
        SendText("Waiting Insert...");
    } else if (kind == 3) {
        SendCode(kMsgMassState, 2);
        SendText("Waiting Release...");
    } else {
        return 1;
    }
    for (;;) {
        const int first = SocketSensor();
        DelayMs(40);
        const int second = SocketSensor();
        if (kind == 1 && first == 1 && second == 1) return 1;
        if (kind == 3 && first == 0 && second == 0) {
            SendCode(kMsgMassState, 4);
            return 1;
        }
        CmdRecord cmd{};
        if (ReadCmd(cmd) > 0 && cmd.Id == 5) {
            SendCode(kMsgMassState, 5);
            SendText("Exit Mass Production");
            return 0;
        }
    }
}

int MassRun() {
    Console("#D:start alg \n");
    if (const int par = CheckPar(); par != 0) return par;
    while (WaitSocket(1) != 0) {
        RunAlg(0);
        if (WaitSocket(3) == 0) break;
    }
    return 0;
}
