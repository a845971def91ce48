#pragma once
// The probe module's channel entries, selectors 4 to 7. Each passes the
// message to its channel end's library handler first, so the channel state is
// current, and only then, where the entry concerns the probe, to jointProbe.

// Control entry of the subject (selector 4). Returns to its caller when the
// message came through the local loop-back; otherwise ends the entry.
void ProbeControlStub(void* message);
// Ready entry of the subject (selector 5): the probe's pace.
void ProbeReadyStub(void* message);
// Connect entry of the observer (selector 6).
void ProbeConnectStub(void* message);
// Notify entry of the observer (selector 7): the sensor frames.
void ProbeNotifyStub(void* message);
