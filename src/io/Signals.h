#pragma once

// Roles of the IO board's inputs and outputs, numbered from 1 as on the terminal strip. The
// names are the standard machine's; two-colour and turntable machines give some of them other
// meanings, noted per signal. Ports that count from 0 take SignalIndex(n).

// Inputs.
constexpr int kInputMouldOpen = 1;    // mould open end; turntable: shift left
constexpr int kInputSafetyDoor = 2;   // safety door; turntable: reset key
constexpr int kInputEjectorBack = 3;  // ejector back end; two-colour: left mould; turntable: start
constexpr int kInputSpare = 4;  // stands in for input 1, 2 or 3 and is the first auxiliary input;
                                // two-colour: right mould; turntable: shift right
constexpr int kInputAux = 5;    // second auxiliary input
constexpr int kInputLeftMould = kInputEjectorBack;  // two-colour
constexpr int kInputRightMould = kInputSpare;       // two-colour

// Outputs (active blocks the machine's movement).
constexpr int kOutputClamp = 1;    // clamp interlock; turntable: transfer mould
constexpr int kOutputEjector = 2;  // ejector interlock; two-colour: transfer mould
constexpr int kOutputAlarm = 3;
constexpr int kOutputSpare = 4;  // can mirror output 1, 2 or 3
constexpr int kOutputAux = 5;    // set after inputs 4 and 5; also an NG output group

// 0-based position of a signal in the input or output word.
constexpr int SignalIndex(int signal) {
    return signal - 1;
}
