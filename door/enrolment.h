// Making sure the door knows the caller: the lookup in the birthday data
// file and, for a caller not on file, the birth date dialogue. Either answer
// ends in one record, so nobody is asked twice.
#pragma once

#include <cstdint>
#include <string>

namespace natal {

struct DoorRun;

// Opens (or creates) the data file, shows the header and looks the caller
// up; enrols a caller not on file. Leaves the file at its first record.
// Ends the door with exit code 1 when the file can be neither opened nor
// created.
void FindOrEnrolCaller(DoorRun& run);

// Logs the new user, then asks for the birth date. `scanned_to` is where the
// lookup's scan ended: a record for the same name that another node added
// behind it meanwhile is taken as this caller's.
void EnrolCaller(DoorRun& run, std::int64_t scanned_to);
void AskBirthDate(DoorRun& run, std::int64_t scanned_to);

}  // namespace natal
