// A module of the cloud package without the schema classes' entry function.

extern "C" __attribute__((visibility("default"))) int qsa_quarrix_cloud_version() { return 1; }
