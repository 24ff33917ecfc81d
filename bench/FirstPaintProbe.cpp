/*
    Time from starting a program to the first painted pixel of its window:

        bench_first_paint <window name> <x> <y> <program> [arguments...]

    Starts the program, then polls the X server until a viewable top-level window of that name
    shows a pixel other than black at (x, y), prints the milliseconds and ends the program.
*/

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
    int ignoreErrors (Display*, XErrorEvent*)   { return 0; }

    /** The window's title as JUCE sets it: WM_NAME, in UTF-8. */
    std::string windowName (Display* display, Window window)
    {
        XTextProperty property {};

        if (XGetWMName (display, window, &property) == 0 || property.value == nullptr)
            return {};

        const std::string name (reinterpret_cast<const char*> (property.value), property.nitems);
        XFree (property.value);
        return name;
    }

    Window findWindow (Display* display, const std::string& name)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;

        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return 0;

        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes {};

            if (windowName (display, children[i]) == name && XGetWindowAttributes (display, children[i], &attributes) != 0
                 && attributes.map_state == IsViewable)
                found = children[i];
        }

        if (children != nullptr)
            XFree (children);

        return found;
    }

    bool isPainted (Display* display, Window window, int x, int y)
    {
        auto* image = XGetImage (display, window, x, y, 1, 1, AllPlanes, ZPixmap);

        if (image == nullptr)
            return false;

        const auto pixel = XGetPixel (image, 0, 0) & 0xffffff;
        XDestroyImage (image);
        return pixel != 0;
    }
}

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::cerr << "usage: bench_first_paint <window name> <x> <y> <program> [arguments...]\n";
        return 2;
    }

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::cerr << "no display\n";
        return 1;
    }

    XSetErrorHandler (ignoreErrors);
    const std::string name (argv[1]);
    const int x = std::atoi (argv[2]), y = std::atoi (argv[3]);

    const auto start = std::chrono::steady_clock::now();
    const auto child = fork();

    if (child == 0)
    {
        execvp (argv[4], argv + 4);
        _exit (127);
    }

    double elapsed = -1.0;

    while (std::chrono::steady_clock::now() - start < std::chrono::seconds (60))
    {
        if (const auto window = findWindow (display, name); window != 0 && isPainted (display, window, x, y))
        {
            elapsed = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            break;
        }

        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }

    kill (child, SIGKILL);
    waitpid (child, nullptr, 0);
    XCloseDisplay (display);

    if (elapsed < 0)
    {
        std::cerr << "no painted window named \"" << name << "\" within 60 s\n";
        return 1;
    }

    std::cout << elapsed << "\n";
    return 0;
}
