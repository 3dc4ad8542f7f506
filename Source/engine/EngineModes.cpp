/*
 * Defines both mode variables once, with their initial values.
 */
#include "EngineModes.h"

int StructEncodingMode = 1;
int ParsingMode = 2;
