// A loadable library without the driver entry.
extern "C" __attribute__((visibility("default"))) int NotTheDriverEntry() { return 1; }
