#include "Tellwick/ConsoleMain.h"

int main(int argc, char** argv)
{
    return tellwick::runConsole(argc, argv);
}
