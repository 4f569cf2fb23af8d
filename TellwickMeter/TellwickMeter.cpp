#include "TellwickMeter/MeterMain.h"

int main(int argc, char** argv)
{
    return meter::meterMain(argc, argv);
}
