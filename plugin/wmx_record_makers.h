// The plug-in's record makers: which class each kind of record becomes.
#pragma once

#include "reader/wmx_maker_table.h"

const wmxRecordMakers& wmx_velder_record_makers();
