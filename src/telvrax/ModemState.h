#pragma once

// The connection state of a modem as the component reports it. The numbers
// are the component's own: its log, the telvrax tool's JSON and the
// NewStatus event carry them as they are.
enum class ModemState : int {
    Disconnected = 0,
    StartingUp = 1,
    Ready = 2,
};
