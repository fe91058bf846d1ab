// The program kestrune.
#include "client/app/programentry.h"

int main(int argc, char** argv)
{
    return ProgramEntry(argc, argv);
}
