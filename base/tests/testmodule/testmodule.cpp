// A module for the dynamic-library tests, built once as a bundle and once as a plain
// image; its one exported function tells which of the two was loaded.

#ifndef QM_TEST_MODULE_KIND
#error "QM_TEST_MODULE_KIND must name the kind of module"
#endif

extern "C" __attribute__((visibility("default"))) int qmTestModuleKind()
{
    return QM_TEST_MODULE_KIND;
}

// Not exported: the lookup must not find it.
extern "C" int qmTestModuleHidden()
{
    return -1;
}
