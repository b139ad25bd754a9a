#pragma once

// Where a modem stands with its network: the <stat> numbers of 3GPP TS
// 27.007 +CREG, which the component passes on as they are.
enum class RegistrationState : int {
    NotRegistered = 0, // not registered and not searching
    Home = 1,
    Searching = 2,
    Denied = 3,
    Unknown = 4,
    Roaming = 5,
};
