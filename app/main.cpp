#include "app/Application.h"
#include "app/Startup.h"

int main(int, char **argv)
{
    TApplication app(argv[0]);
    return runProgram(app);
}
