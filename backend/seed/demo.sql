-- Demo data for the run command. Runs in one transaction after the migrations, as the superuser,
-- with the generated demo password in the setting `kelmar.demo_password`. Every row has a fixed
-- id and is only created when missing, so a second run changes nothing (and keeps whatever the
-- demo user changed in the meantime).
--
-- Accounts (all share the demo password):
--   Harbourview Community Association (active)
--     admin@demo.kelmar.test      association administrator, welcome survey answered
--     admin2@demo.kelmar.test     association administrator, welcome survey not answered yet
--     treasurer@demo.kelmar.test  treasurer
--     secretary@demo.kelmar.test  secretary
--     member@demo.kelmar.test     member
--     inactive@demo.kelmar.test   deactivated member
--   Northfield Alumni Association (active, a second tenant that the first must never see)
--     other-admin@other.kelmar.test  association administrator
--     other-member@other.kelmar.test member
--   Platform staff
--     staff@demo.kelmar.test      active platform owner (no membership row)
--
-- Later features add their demo rows in backend/seed/demo_<feature>.sql (run after this file, in
-- the same transaction), keyed on these ids.

do $$
declare
  pw text := current_setting('kelmar.demo_password');
  u record;
begin
  if coalesce(pw, '') = '' then
    raise exception 'the demo password is not set';
  end if;

  insert into public.associations (id, name, type, slug, establishment_date, phone, email, website,
                                   state, country, currency, description, mission, vision,
                                   dues_frequency, timezone, status)
  values
    ('d0000000-0000-4000-8000-000000000001', 'Harbourview Community Association',
     'Community Association', 'harbourview-community-association', '2012-01-01T00:00:00Z',
     '+1 415 555 0100', 'contact@demo.kelmar.test', 'https://harbourview.example.org',
     'California', 'US', 'USD',
     'Neighbours of the Harbourview district working together on events, upkeep and welfare.',
     'Keep Harbourview a safe, green and welcoming place to live.',
     'A neighbourhood where every resident takes part.', 'monthly', 'America/Los_Angeles', 'active'),
    ('d0000000-0000-4000-8000-000000000002', 'Northfield Alumni Association',
     'Alumni Association', 'northfield-alumni-association', '1998-01-01T00:00:00Z',
     '+44 20 7946 0100', 'office@other.kelmar.test', null, 'London', 'GB', 'GBP',
     'Former students of Northfield College.', null, null, 'yearly', 'Europe/London', 'active')
  on conflict do nothing;

  for u in
    select * from (values
      ('d0000000-0000-4000-8000-000000000101'::uuid, 'admin@demo.kelmar.test', 'Ada', 'Okafor',
       '+1 415 555 0101', 'd0000000-0000-4000-8000-000000000001'::uuid, 'assoc_admin', true, true),
      ('d0000000-0000-4000-8000-000000000102'::uuid, 'treasurer@demo.kelmar.test', 'Tomás', 'Reyes',
       '+1 415 555 0102', 'd0000000-0000-4000-8000-000000000001'::uuid, 'treasurer', true, false),
      ('d0000000-0000-4000-8000-000000000103'::uuid, 'secretary@demo.kelmar.test', 'Sara', 'Lindqvist',
       '+1 415 555 0103', 'd0000000-0000-4000-8000-000000000001'::uuid, 'secretary', true, false),
      ('d0000000-0000-4000-8000-000000000104'::uuid, 'member@demo.kelmar.test', 'Mei', 'Chen',
       '+1 415 555 0104', 'd0000000-0000-4000-8000-000000000001'::uuid, 'member', true, false),
      ('d0000000-0000-4000-8000-000000000105'::uuid, 'inactive@demo.kelmar.test', 'Ivan', 'Petrov',
       '+1 415 555 0105', 'd0000000-0000-4000-8000-000000000001'::uuid, 'member', false, false),
      ('d0000000-0000-4000-8000-000000000106'::uuid, 'admin2@demo.kelmar.test', 'Bola', 'Adeyemi',
       '+1 415 555 0106', 'd0000000-0000-4000-8000-000000000001'::uuid, 'assoc_admin', true, false),
      ('d0000000-0000-4000-8000-000000000201'::uuid, 'other-admin@other.kelmar.test', 'Oliver', 'Grant',
       '+44 20 7946 0101', 'd0000000-0000-4000-8000-000000000002'::uuid, 'assoc_admin', true, true),
      ('d0000000-0000-4000-8000-000000000202'::uuid, 'other-member@other.kelmar.test', 'Nina', 'Shah',
       '+44 20 7946 0102', 'd0000000-0000-4000-8000-000000000002'::uuid, 'member', true, false),
      ('d0000000-0000-4000-8000-000000000901'::uuid, 'staff@demo.kelmar.test', 'Priya', 'Nair',
       '+1 415 555 0190', null::uuid, null, true, false)
    ) as t(id, email, first_name, last_name, phone, association_id, role_slug, is_active, survey)
  loop
    continue when exists (select 1 from auth.users a where a.id = u.id or lower(a.email) = u.email);

    insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
    values (u.id, u.email, extensions.crypt(pw, extensions.gen_salt('bf', 10)), now(),
            jsonb_build_object('first_name', u.first_name, 'last_name', u.last_name,
                               'phone', u.phone));

    if u.role_slug is null then
      insert into public.super_admins (auth_user_id, email, first_name, last_name, display_name,
                                       phone, job_title, department, access_level,
                                       is_platform_owner, must_change_password)
      values (u.id, u.email, u.first_name, u.last_name, u.first_name || ' ' || u.last_name, u.phone,
              'Platform Operations Lead', 'Operations', 'owner', true, false)
      on conflict do nothing;
      continue;
    end if;

    -- Sign-up triggers may already have made a membership row from the metadata; the seed's
    -- values win for accounts it has just created.
    insert into public.users (id, association_id, first_name, last_name, email, phone, city,
                              country, country_code, role_slug, is_active, status,
                              is_email_verified, survey_completed)
    values (u.id, u.association_id, u.first_name, u.last_name, u.email, u.phone,
            case when u.association_id = 'd0000000-0000-4000-8000-000000000001'
                 then 'San Francisco' else 'London' end,
            case when u.association_id = 'd0000000-0000-4000-8000-000000000001'
                 then 'United States' else 'United Kingdom' end,
            case when u.association_id = 'd0000000-0000-4000-8000-000000000001'
                 then 'US' else 'GB' end,
            u.role_slug, u.is_active, case when u.is_active then 'active' else 'inactive' end,
            true, u.survey)
    on conflict (id) do update
      set association_id = excluded.association_id, first_name = excluded.first_name,
          last_name = excluded.last_name, phone = excluded.phone, city = excluded.city,
          country = excluded.country, country_code = excluded.country_code,
          role_slug = excluded.role_slug, is_active = excluded.is_active,
          status = excluded.status, is_email_verified = excluded.is_email_verified,
          survey_completed = excluded.survey_completed;
  end loop;
end
$$;

-- The welcome survey is recorded as users.survey_completed (set above for admin@ and
-- other-admin@). The answers themselves (survey_responses) belong in that feature's demo file.
