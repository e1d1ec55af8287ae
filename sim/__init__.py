"""The world around the gateway: its databases, stations and partners, for `make run`, the tests and the benchmark."""
