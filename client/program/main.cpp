// The program kestrune.
#include "client/programentry.h"

int main(int argc, char** argv)
{
    return ProgramEntry(argc, argv);
}
