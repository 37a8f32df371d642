"""Creates N business units through the API and prints an ID token and a key from the middle of the list."""
import http.client
import json
import sys
from urllib.parse import urlparse

origin, config_file, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
config = json.load(open(config_file))
demo = json.load(open(config_file.replace("local.json", "demo-organisation.json")))
password = next(u["password"] for t in demo["tenants"] for u in t["users"] if u["name"] == "tenant.admin")
url = urlparse(origin)
connection = http.client.HTTPConnection(url.hostname, url.port)


def call(method, path, body, headers):
    connection.request(method, path, json.dumps(body).encode(), headers)
    answer = connection.getresponse()
    return answer.status, json.loads(answer.read() or b"null")


status, signed_in = call("POST", "/", {
    "AuthFlow": "USER_PASSWORD_AUTH",
    "ClientId": config["identity"]["userPoolClientId"],
    "AuthParameters": {"USERNAME": "tenant.admin", "PASSWORD": password},
}, {"X-Amz-Target": "AWSCognitoIdentityProviderService.InitiateAuth",
    "Content-Type": "application/x-amz-json-1.1"})
token = signed_in["AuthenticationResult"]["IdToken"]
headers = {"Authorization": "Bearer " + token, "Content-Type": "application/json"}
middle = None
for i in range(count):
    status, unit = call("POST", "/api/business-units", {"name": f"Bench unit {i}", "integration_type": "ESLOG"}, headers)
    if status != 201:
        sys.exit(f"seeding failed with {status}: {unit}")
    if i == count // 2:
        middle = unit["aggregate_id"]
print(token, middle)
