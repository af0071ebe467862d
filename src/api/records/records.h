#pragma once

// All portal and update-feed records with their readers.

#include "api/records/catalogue.h"
#include "api/records/envelope.h"
#include "api/records/json_reader.h"
#include "api/records/notification.h"
#include "api/records/profile.h"
#include "api/records/ticket.h"
#include "api/records/update_feed.h"
#include "api/records/user.h"
