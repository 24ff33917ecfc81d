/*
    Stand-in for the product's plug-in in the default build: a small shared library with
    one exported function. It carries no VST3 factory, so a host that scans it skips it.
*/

#if defined (_WIN32)
 #define DEMO_EXPORT extern "C" __declspec (dllexport)
#else
 #define DEMO_EXPORT extern "C" __attribute__ ((visibility ("default")))
#endif

DEMO_EXPORT const char* orvanePluvexDemoDescription()
{
    return "Orvane Pluvex demo plug-in by Orvane Audio Systems";
}
