#include "ui/App.h"

int main(int argc, char* argv[]) { return quarnel::RunApplication(argc, argv); }
