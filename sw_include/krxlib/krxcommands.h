// Every controller-command builder of the controller, cache and
// configuration families.
#pragma once

#include <krxlib/krxcache.h>
#include <krxlib/krxcontroller.h>
#include <krxlib/krxdrives.h>
#include <krxlib/krxextended.h>
#include <krxlib/krxflash.h>
#include <krxlib/krxmaintenance.h>
#include <krxlib/krxstatistics.h>
