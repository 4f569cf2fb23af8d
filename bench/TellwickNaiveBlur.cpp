// The console, except that its backdrop paints its blobs and blurs them on
// every redraw: the comparison point for bench/console_cpu.py.

#include "Tellwick/ConsoleMain.h"
#include "Tellwick/screens/FieldBackground.h"

int main(int argc, char** argv)
{
    tellwick::FieldBackground::setBlurEveryRedraw(true);
    return tellwick::runConsole(argc, argv);
}
