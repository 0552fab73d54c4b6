// The program state of a fresh start on the headless platform, for unit tests
// and fuzz targets alike (no test framework needed).
#pragma once

namespace support {

// Puts the headless platform and the toolkit's state back to a fresh start:
// blank screen, colour on, slots taken, month names and colours filled.
void FreshConsole(bool colourMode = true);

// The whole program at a fresh start (ResetProgramState, as StartUp begins) on a
// fresh console.
void FreshProgram(bool colourMode = true);

}  // namespace support
