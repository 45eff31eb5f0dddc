// Quellmoor's setup program: one dialog for the game's video mode, sound and
// mouse speed, kept in data/Qm.Ini beside this executable.

#include "ArialFont.h"
#include "Setform.h"
#include "TApplication.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int, char** argv)
{
    // A write beyond the file-size limit fails (EFBIG) and is reported like a
    // full disk, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);

    // The program takes no arguments: the toolkit sees only the program name.
    char fallbackName[] = "Setup";
    char* arguments[] = {argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
    int argc = 1;
    TApplication application(argc, arguments);

    // Docks and task bars match the window to the desktop entry
    // quellmoor-setup.desktop: by this name as the Wayland app id, and by the
    // X11 window class, which follows the application name.
    application.setApplicationName(QStringLiteral("quellmoor-setup"));
    application.setDesktopFileName(QStringLiteral("quellmoor-setup"));
    application.setWindowIcon(QIcon(QStringLiteral(":/app/Setup.png")));
#ifdef QM_BUNDLED_FONT
    // The bundle carries a font with Arial's metrics for a machine that has
    // none, in its own folder (the prefix its built-in qt.conf names).
    arial_font::ProvideArial(QLibraryInfo::path(QLibraryInfo::PrefixPath)
                             + QStringLiteral("/" QM_BUNDLED_FONT));
#endif
    // The pad module lies at a fixed place relative to the program's folder.
    Application->UsePadModule(QStringLiteral(QM_PAD_MODULE));
    Application->SetTitle(QStringLiteral("Qm Setup"));
    Application->CreateForm(FormSetup);
    Application->Run();

    // Qt's Wayland client can deadlock while it tears down its connection
    // (the display waits for its event thread, which waits inside
    // wl_display_read_events), and the program would go on running without a
    // window. Everything the program writes is on disk by now, so on Wayland
    // it ends here, without that teardown: under every name Qt's Wayland
    // platforms go by ("wayland", "wayland-egl", ...).
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
