// A Signal K server on loopback for the tests: it reads vesko's NMEA 0183
// over TCP as a client and writes back, on the same connection, the route
// sentences (APB, RMB, XTE) its signalk-to-nmea0183 plugin makes from the
// course the test sets through its course API.
//
//   node signalk_server.js CONFIG_DIR HTTP_PORT VESKO_TCP_PORT
//
// Everything it opens listens on 127.0.0.1 only, and it asks nothing of the
// network (no update checks, no mDNS).

const fs = require('fs');
const net = require('net');
const path = require('path');

const [configDir, httpPort, veskoPort] = process.argv.slice(2);
if (!configDir || !httpPort || !veskoPort) {
  console.error('usage: node signalk_server.js CONFIG_DIR HTTP_PORT VESKO_TCP_PORT');
  process.exit(2);
}

// Whatever the server listens on, it listens on loopback.
const listen = net.Server.prototype.listen;
net.Server.prototype.listen = function (...args) {
  if (typeof args[0] === 'number' || typeof args[0] === 'string') {
    const port = Number(args[0]);
    const rest = args.slice(1).filter((a) => typeof a === 'function');
    return listen.call(this, port, '127.0.0.1', ...rest);
  }
  if (args[0] && typeof args[0] === 'object' && 'port' in args[0]) args[0] = { ...args[0], host: '127.0.0.1' };
  return listen.apply(this, args);
};

fs.mkdirSync(path.join(configDir, 'plugin-config-data'), { recursive: true });
const modules = path.join(configDir, 'node_modules');
if (!fs.existsSync(modules)) fs.symlinkSync(path.join(__dirname, 'node_modules'), modules, 'dir');
fs.writeFileSync(path.join(configDir, 'package.json'), JSON.stringify({ name: 'vesko-test-signalk', version: '0.0.0', dependencies: {} }));
const settings = {
  port: Number(httpPort),
  ssl: false,
  mdns: false,
  interfaces: { 'nmea-tcp': false, tcp: false, appstore: false },
  pipedProviders: [
    {
      id: 'vesko',
      enabled: true,
      pipeElements: [
        {
          type: 'providers/simple',
          options: {
            logging: false,
            type: 'NMEA0183',
            subOptions: {
              type: 'tcp',
              host: '127.0.0.1',
              port: Number(veskoPort),
              // The plugin's sentences go back to vesko on this connection.
              toStdout: ['nmea0183out']
            }
          }
        }
      ]
    }
  ]
};
fs.writeFileSync(path.join(configDir, 'settings.json'), JSON.stringify(settings, null, 2));
const plugin = (id, configuration) =>
  fs.writeFileSync(path.join(configDir, 'plugin-config-data', id + '.json'), JSON.stringify({ enabled: true, configuration }));
plugin('course-provider', {});
plugin('sk-to-nmea0183', { conversions: [{ sentence: 'APB', throttle: 0 }, { sentence: 'RMB', throttle: 0 }, { sentence: 'XTE', throttle: 0 }] });

process.env.SIGNALK_NODE_CONFIG_DIR = configDir;
process.env.SIGNALK_DISABLE_SERVER_UPDATES = '1';
process.env.PORT = httpPort;
const Server = require('signalk-server/dist');
new Server().start().catch((e) => {
  console.error(e);
  process.exit(1);
});
