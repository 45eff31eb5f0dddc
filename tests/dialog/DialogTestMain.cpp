// The dialog tests run inside one application object, as the program does.

#include "TApplication.h"

#include <QByteArray>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    // No display: the windows exist, are shown and take input off screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");

    // Like the program, the toolkit sees only the program name.
    char* arguments[] = {argv[0], nullptr};
    int argumentCount = 1;
    TApplication application(argumentCount, arguments);
    Application->SetTitle(QStringLiteral("Qm Setup"));

    return RUN_ALL_TESTS();
}
