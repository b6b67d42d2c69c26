-- Auth service additions: invitations and pending address changes on users, the lookups the
-- service makes often, and the JSON form of a user that every auth reply carries.

alter table auth.users add column if not exists invited_at timestamptz;
-- A requested new address waits here until the link mailed to it is opened.
alter table auth.users add column if not exists email_change text;
alter table auth.one_time_tokens add column if not exists email text;

create index if not exists sessions_user_idx on auth.sessions (user_id);
create index if not exists one_time_tokens_user_idx on auth.one_time_tokens (user_id, token_type);
create index if not exists mail_outbox_to_idx on kelmar_meta.mail_outbox (lower(to_email), id desc);

-- The user object of the auth replies. Times render as ISO 8601 with their offset; fields that
-- the hosted service leaves out while empty are left out here too.
create or replace function auth.user_json(u auth.users) returns jsonb
language sql stable as $$
  select jsonb_build_object(
           'id', u.id,
           'aud', u.aud,
           'role', 'authenticated',
           'email', u.email,
           'email_confirmed_at', u.email_confirmed_at,
           'confirmed_at', u.email_confirmed_at,
           'phone', '',
           'last_sign_in_at', u.last_sign_in_at,
           'app_metadata', u.raw_app_meta_data,
           'user_metadata', u.raw_user_meta_data,
           'identities', '[]'::jsonb,
           'created_at', u.created_at,
           'updated_at', u.updated_at,
           'is_anonymous', false)
         || jsonb_strip_nulls(jsonb_build_object(
           'confirmation_sent_at', u.confirmation_sent_at,
           'recovery_sent_at', u.recovery_sent_at,
           'invited_at', u.invited_at,
           'new_email', u.email_change,
           'banned_until', u.banned_until))
$$;

revoke all on function auth.user_json(auth.users) from public;
grant execute on function auth.user_json(auth.users) to service_role;
