// A library no test executable is linked with, for the module tests to load and unload.
extern "C" __attribute__((visibility("default"))) int ProbeAnswer() { return 42; }
