#pragma once

// The core's configuration as the app keeps it: one include for its section records.

#include "app/models/dns.h"
#include "app/models/mitm.h"
#include "app/models/ntp.h"
#include "app/models/override_yaml.h"
#include "app/models/profile_overrides.h"
#include "app/models/proxy_provider_options.h"
#include "app/models/sniffer.h"
#include "app/models/test_url.h"
#include "app/models/tun.h"
