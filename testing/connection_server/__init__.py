"""The test connection server: everything the client meets on the server side, started inside a
private network namespace by testing/connection-server. Components plug in through components.py."""
