#pragma once
// The tuning module's channel entries, selectors 4 to 7. Each passes the message
// to its channel end's library handler first, so the channel state is current,
// and only then, where the entry concerns the application, to limbTrainer.

// Control entry of the subject (selector 4). Returns to its caller when the
// message came through the local loop-back; otherwise ends the entry.
void ControlStub(void* message);
// Ready entry of the subject (selector 5): the tuning cycle's pace.
void ReadyStub(void* message);
// Connect entry of the observer (selector 6).
void ConnectStub(void* message);
// Notify entry of the observer (selector 7): the sensor frames.
void NotifyStub(void* message);
