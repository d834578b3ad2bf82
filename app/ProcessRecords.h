// The program's process-wide records, defined together in ProcessRecords.cpp: the
// settings, the dial dialog's memory, the current connection, the timer and the tray's
// image. A record that lasts for the process belongs there, so one reset covers them all.
#pragma once

// Every record as the process holds it at load: what a fresh start of the program sees.
void ResetProcessRecords();
