/*
    Stand-in for the product's plug-in in the default build: a small shared library with
    one exported function. It carries no VST3 factory, so a host that scans it skips it.
*/

// Exported as it stands: shared libraries export every function by default on both systems.
extern "C" const char* orvanePluvexDemoDescription()
{
    return "Orvane Pluvex demo plug-in by Orvane Audio Systems";
}
