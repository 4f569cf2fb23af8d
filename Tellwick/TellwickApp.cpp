#include "Tellwick/ConsoleMain.h"

#include "platform/ProcessExit.h"

int main(int argc, char** argv)
{
    // The console's sounds go through Qt Multimedia, whose teardown at exit
    // can abort: end once the console itself is gone.
    platform::endProcess(tellwick::runConsole(argc, argv));
}
