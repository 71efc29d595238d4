// arrow.h: the Arrow C data interface of column sets: export (aex) and import (aim), and the
// drop of column references that consumers released on threads of their own.
#pragma once
#include "runtime/k.h"

K arrowExport(K x);  // (names; columns) -> long vector (schema address; array address); consumes x
K arrowImport(K x);  // (schema address; array address) -> (names; columns); consumes x
void arrow_drain();  // drop the references released structs left queued (interpreter thread)
