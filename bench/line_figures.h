// Figures of the serial driver's transmitter on its own, in virtual time: the LSR
// reads a long write costs and how busy it keeps the line, and how long writes take
// at each line rate.
#pragma once

namespace bench {

// Prints, one figure a line:
//   long-write KIND LSR_READS_PER_BYTE BUSY_PERCENT
//   rate KIND BAUD US_PER_BYTE CHAR_TIMES_PER_BYTE ALL_ARRIVED
void PrintLineFigures();

}  // namespace bench
