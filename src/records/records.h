#pragma once

// All portal and update-feed records with their readers.

#include "records/catalogue.h"
#include "records/json_reader.h"
#include "records/notification.h"
#include "records/profile.h"
#include "records/ticket.h"
#include "records/update_feed.h"
#include "records/user.h"
