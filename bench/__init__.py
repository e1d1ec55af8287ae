"""`make bench`: the gateway beside nginx and pgbench on this machine, in one run."""
