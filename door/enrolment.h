// Making sure the door knows the caller: the lookup in the birthday data
// file and, for a caller not on file, the birth date dialogue. Either answer
// ends in one record, so nobody is asked twice.
#pragma once

#include <string>

namespace natal {

struct DoorRun;

// Opens (or creates) the data file, shows the header and looks the caller
// up; enrols a caller not on file. Leaves the file at its first record.
// Ends the door with exit code 1 when the file can be neither opened nor
// created.
void FindOrEnrolCaller(DoorRun& run);

// Logs the new user, then asks for the birth date. A record for the same
// name that another node or the editor wrote while the caller answered is
// taken as this caller's: nothing is appended then.
void EnrolCaller(DoorRun& run);
void AskBirthDate(DoorRun& run);

}  // namespace natal
