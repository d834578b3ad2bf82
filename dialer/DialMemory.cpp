/*
 * Static storage starts zeroed, so the remembered texts begin empty.
 */
#include "dialer/DialMemory.h"

DialMemoryRecord DialMemory;
